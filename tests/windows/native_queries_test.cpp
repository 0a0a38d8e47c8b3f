// The Windows answers of the native platform, each held against an answer the system gives by another road.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "identity/probes/platform.h"
#include "identity/probes/time_zone/time_zone.h"

namespace wren {
namespace {

TEST(NativeWindowsQueries, VersionIsTheOneRtlGetVersionReports) {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  // Looked up by name: the programs themselves never import it, and XP's ntdll exports it. The cast goes through
  // the generic function type, as GetProcAddress's answer must.
  const auto rtl_get_version = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_NE(rtl_get_version, nullptr);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_EQ(rtl_get_version(&version), 0);
  const std::optional<OsVersionPair> native = NativePlatform().WindowsVersion();
  ASSERT_TRUE(native.has_value());
  EXPECT_EQ(native->major, version.dwMajorVersion);
  EXPECT_EQ(native->minor, version.dwMinorVersion);
}

// Every IPv4 address the system gives for this host: getaddrinfo's answers for its name, and the addresses of its
// interfaces, which Windows answers for its own name and Wine does through gethostbyname alone.
std::set<std::string> AddressesOfThisHost() {
  std::set<std::string> addresses;
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    return addresses;
  }
  char name[256] = {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (gethostname(name, sizeof name) == 0 && getaddrinfo(name, nullptr, &hints, &found) == 0) {
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
      addresses.insert(inet_ntoa(reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr));
    }
    freeaddrinfo(found);
  }
  ULONG size = 0;
  GetIpAddrTable(nullptr, &size, FALSE);
  std::vector<unsigned char> table(size);
  if (size != 0 && GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(table.data()), &size, FALSE) == NO_ERROR) {
    const auto* rows = reinterpret_cast<const MIB_IPADDRTABLE*>(table.data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
      in_addr address{};
      address.s_addr = rows->table[i].dwAddr;
      addresses.insert(inet_ntoa(address));
    }
  }
  WSACleanup();
  return addresses;
}

TEST(NativeWindowsQueries, AddressIsOneTheSystemGivesForThisHost) {
  const std::set<std::string> addresses = AddressesOfThisHost();
  const Answer<CString> answer = NativePlatform().HostIpv4Address();
  if (addresses.empty()) {
    // No interface is up (a machine without a network, its loopback included): the host's own name answers
    // with nothing or with a loopback address, never with another.
    EXPECT_TRUE(!answer.value || ToUtf8(*answer.value).rfind("127.", 0) == 0) << ToUtf8(answer.value.value_or(L""));
    EXPECT_EQ(answer.value.has_value(), answer.why.empty());
    return;
  }
  ASSERT_TRUE(answer.value.has_value()) << answer.why;
  std::string listed;
  for (const std::string& address : addresses) {
    listed += " " + address;
  }
  EXPECT_EQ(addresses.count(ToUtf8(*answer.value)), 1u) << ToUtf8(*answer.value) << " is not among" << listed;
}

// Sets the run-time library's zone for the lifetime of this object, through its TZ variable ("EST5": five hours
// west of UTC), which the library reads in place of the system's zone.
class ScopedCrtZone {
 public:
  explicit ScopedCrtZone(const std::string& zone) {
    _putenv(("TZ=" + zone).c_str());
    _tzset();
  }
  ~ScopedCrtZone() {
    _putenv("TZ=");
    _tzset();
  }
  ScopedCrtZone(const ScopedCrtZone&) = delete;
  ScopedCrtZone& operator=(const ScopedCrtZone&) = delete;
};

TEST(NativeWindowsQueries, LocalHourAtTimeZeroEastAndWestOfUtc) {
  struct Case {
    const char* zone;
    int local_hour;
    const wchar_t* text;
  };
  const Case cases[] = {
      {"UTC0", 0, L"0"},      {"CST-8", 8, L"8"},     {"EST5", 19, L"-5"},  // west of UTC: the day before
      {"HST10", 14, L"-10"},  {"JST-9", 9, L"9"},     {"IST-5:30", 5, L"5"},
  };
  for (const Case& c : cases) {
    const ScopedCrtZone zone(c.zone);
    EXPECT_EQ(NativePlatform().LocalHourAtTimeZero().value, c.local_hour) << c.zone;
    EXPECT_EQ(CollectTimeZone(NativePlatform()).text, c.text) << c.zone;
  }
}

TEST(NativeWindowsQueries, LocalHourAtTimeZeroInTheSystemsOwnZone) {
  // Without TZ the run-time library follows the system's zone; the system converts the instant 0 itself.
  const SYSTEMTIME instant_zero{1970, 1, 4, 1, 0, 0, 0, 0};
  SYSTEMTIME local{};
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &instant_zero, &local));
  EXPECT_EQ(NativePlatform().LocalHourAtTimeZero().value, static_cast<int>(local.wHour));
}

}  // namespace
}  // namespace wren
