// The real Linux answers, with the environment set the way a user would set it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <optional>
#include <string>

#include "identity/probes/ip_address/ip_address.h"
#include "identity/probes/language/language_linux.h"
#include "identity/probes/language/locale_key.h"
#include "identity/probes/language/locale_table.h"
#include "identity/probes/platform.h"
#include "identity/probes/processor/processor_signature.h"
#include "identity/probes/processor/processor_signature_linux.h"
#include "identity/probes/time_zone/time_zone.h"
#include "tests/support/child_process.h"

namespace wren {
namespace {

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(LinuxTimeZone, HonoursTzFromTheEnvironment) {
  struct Case {
    const char* tz;
    const wchar_t* text;
  };
  const Case cases[] = {
      {"UTC0", L"0"},
      {"UTC-8", L"8"},              // POSIX: eight hours east
      {"EST5EDT", L"-5"},
      {"<+0530>-5:30", L"5"},       // minutes are dropped
      {"<+0545>-5:45", L"5"},
      {"<-0330>3:30", L"-4"},
      {"<+13>-13", L"-11"},
      {"<+14>-14", L"-10"},
      {"<-12>12", L"12"},
      {"<+12>-12", L"12"},
      {"Asia/Shanghai", L"8"},
      {"America/New_York", L"-5"},
      {"Asia/Kolkata", L"5"},
      {"Europe/London", L"0"},      // its present rules: Britain kept summer time all year in 1970, but not now
      {":Europe/London", L"0"},
      {"Australia/Sydney", L"11"},  // summer in January
      {"Pacific/Kiritimati", L"-10"},
      {"", L"0"},                   // an empty TZ is UTC
      {"Nowhere/Atlantis", L"0"},   // a zone that does not exist: the C library's UTC
  };
  for (const Case& c : cases) {
    const ScopedEnv tz("TZ", c.tz);
    EXPECT_EQ(CollectTimeZone(NativePlatform()).text, c.text) << c.tz;
  }
}

TEST(LinuxTimeZone, AZoneThatCannotBeReadIsTheDefaultWithTheReasonAndNeverWaits) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("wren-zone-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string fifo = (folder / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    const ScopedEnv tz("TZ", fifo.c_str());  // opened as the C library opens it, this would wait for a writer
    const ProbedText zone = CollectTimeZone(NativePlatform());
    EXPECT_EQ(zone.text, L"+08");
    EXPECT_EQ(zone.why, "the time zone " + fifo + " is not a regular file");
  }
  {
    const std::string large = (folder / "large").string();
    std::ofstream(large) << std::string(5u << 20, 'x');
    const ScopedEnv tz("TZ", (":" + large).c_str());
    EXPECT_EQ(CollectTimeZone(NativePlatform()).why, "the time zone file " + large + " is larger than any zone file");
  }
  std::filesystem::remove_all(folder);

  // No file descriptor left, as in a vendor's process at its limit: each probe says so.
  const std::optional<std::string> said = testing::AnswerOfChild([] {
    setenv("TZ", "Asia/Shanghai", 1);
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) {
      taken.push_back(fd);
    }
    const ProbedText zone = CollectTimeZone(NativePlatform());
    const ProbedText address = CollectIpAddress(NativePlatform());
    for (const int fd : taken) {
      close(fd);
    }
    return ToUtf8(zone.text) + "|" + zone.why + "|" + ToUtf8(address.text) + "|" + address.why;
  });
  ASSERT_TRUE(said);
  EXPECT_EQ(*said,
            "+08|the time zone file /usr/share/zoneinfo/Asia/Shanghai could not be read: Too many open files|"
            "0.0.0.0|the resolver could not run: Too many open files");
}

TEST(LinuxLanguage, CanonicalizesTheMessagesLocaleBeforeLookingItUp) {
  struct Case {
    const char* locale;
    std::optional<std::uint16_t> id;
  };
  const Case cases[] = {
      {"zh_CN.UTF-8", 0x0804}, {"zh_CN.GB18030", 0x0804}, {"en_US.UTF-8", 0x0409}, {"es_ES", 0x0C0A},
      {"de_DE@euro", 0x0407},  {"zh_TW.Big5", 0x0404},    {"ja_JP.eucJP", 0x0411}, {"C", std::nullopt},
      {"POSIX", std::nullopt}, {"C.UTF-8", std::nullopt}, {"xx_YY", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageIdForLocaleName(c.locale), c.id) << c.locale;
  }
  // A name longer than ICU's largest locale name is refused, not cut short.
  EXPECT_EQ(LanguageIdForLocaleName("zh_CN_" + std::string(400, 'X')), std::nullopt);
}

TEST(LinuxLanguage, LocaleKeysAreCanonicalAndEachParentIsOnePartMoreGeneral) {
  const std::pair<const char*, const char*> keys[] = {
      {"zh_cn.utf8", "zh_CN"},           {"sr_RS.UTF-8@latin", "sr_RS@latin"}, {"en_us_posix", "en_US_POSIX"},
      {"en_POSIX", "en__POSIX"},         {"zh-hant-tw", "zh_Hant_TW"},         {"es_419.UTF-8", "es_419"},
      {"de_DE.UTF-8@euro", "de_DE@euro"}, {"EN", "en"},                        {"_US", ""},
      {".UTF-8", ""},                    {"sr_RS@Latin", "sr_RS@Latin"},       {"ca_ES_valencia", "ca_ES_VALENCIA"},
  };
  for (const auto& [name, key] : keys) {
    EXPECT_EQ(LocaleKey(name), key) << name;
  }
  std::vector<std::string> chain;
  for (std::string_view key = "sr_Latn_RS_X@latin"; !key.empty(); key = ParentLocaleKey(key)) {
    chain.emplace_back(key);
  }
  EXPECT_EQ(chain, (std::vector<std::string>{"sr_Latn_RS_X@latin", "sr_Latn_RS_X", "sr_Latn_RS", "sr_Latn", "sr"}));
  EXPECT_EQ(ParentLocaleKey("en__POSIX"), "en");
}

TEST(LinuxLanguage, EveryLocaleGlibcShipsGetsTheIdentifierWindowsUsesForItsLanguageScriptAndCountry) {
  // tests/data/locale_language_ids.tsv: derived from Windows (under Wine) and CLDR's likely scripts, not from this
  // code (tools/locale_tables/make_reference_table.py says how).
  std::ifstream table(WREN_LOCALE_TABLE);
  ASSERT_TRUE(table) << WREN_LOCALE_TABLE;
  std::string line;
  int rows = 0;
  std::vector<std::string> wrong;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::size_t tab = line.find('\t');
    const std::size_t second = line.find('\t', tab + 1);
    const std::string name = line.substr(0, tab);
    const std::string expected = line.substr(tab + 1, second - tab - 1);
    const std::optional<std::uint16_t> id = LanguageIdForLocaleName(name);
    char actual[8] = "none";
    if (id) {
      std::snprintf(actual, sizeof actual, "%x", static_cast<unsigned int>(*id));
    }
    if (expected != actual) {
      wrong.push_back(name + ": " + actual + ", expected " + line.substr(tab + 1));
    }
    ++rows;
  }
  EXPECT_GE(rows, 400) << "glibc ships about 500 locales";
  for (const std::string& row : wrong) {
    ADD_FAILURE() << row;
  }
}

TEST(LinuxTimeZone, EveryZoneTzdataHasGivesTheHourWindowsGivesIt) {
  // tests/data/time_zone_hours.tsv: Windows' run-time library under Wine in each zone, not this code
  // (tools/time_zones/make_reference_table.py says how).
  std::ifstream table(WREN_ZONE_TABLE);
  ASSERT_TRUE(table) << WREN_ZONE_TABLE;
  std::string line;
  int rows = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::size_t tab = line.find('\t');
    const std::string zone = line.substr(0, tab);
    const int hour = std::stoi(line.substr(tab + 1));
    const ScopedEnv tz("TZ", zone.c_str());
    EXPECT_EQ(NativePlatform().LocalHourAtTimeZero().value, hour) << zone << " (Windows: " << line.substr(tab + 1) << ")";
    ++rows;
  }
  EXPECT_GT(rows, 500) << "every zone and link of tzdata";
}

TEST(LinuxLanguage, LcAllThenLcMessagesThenLang) {
  const ScopedEnv all("LC_ALL", nullptr);
  const ScopedEnv messages("LC_MESSAGES", nullptr);
  const ScopedEnv lang("LANG", nullptr);
  EXPECT_EQ(MessagesLocaleName(), std::nullopt);
  EXPECT_EQ(NativePlatform().SystemDefaultLanguage().why, "no locale is set (LC_ALL, LC_MESSAGES, LANG)");
  {
    const ScopedEnv l("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(NativePlatform().SystemDefaultLanguage().value, 0x0411);
    const ScopedEnv m("LC_MESSAGES", "de_DE.UTF-8");
    EXPECT_EQ(NativePlatform().SystemDefaultLanguage().value, 0x0407);
    const ScopedEnv a("LC_ALL", "es_ES.UTF-8");
    EXPECT_EQ(NativePlatform().SystemDefaultLanguage().value, 0x0C0A);
    const ScopedEnv empty_all("LC_ALL", "");
    EXPECT_EQ(NativePlatform().SystemDefaultLanguage().value, 0x0407) << "an empty variable counts as unset";
    const ScopedEnv unknown("LC_ALL", "xx_YY");
    EXPECT_EQ(NativePlatform().SystemDefaultLanguage().why, "the locale \"xx_YY\" has no Windows language identifier");
  }
}

// A file with `text` in place of `target`, for this process's mount namespace.
bool BindText(const char* target, const std::string& text) {
  char path[] = "/tmp/wren-etc-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    return false;
  }
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  const bool bound = written && mount(path, target, nullptr, MS_BIND, nullptr) == 0;
  unlink(path);
  return bound;
}

// The resolver's configuration for one question: the name services for host names, and the name servers.
struct Resolver {
  const char* hosts_services;  // "files", "files dns"
  const char* name_server;     // asked only through "dns"; never one outside this machine
  bool server_listens = false;  // a server on that address that takes queries and never answers
};

// This machine's answer when its host name is `name`, asked in a child process with a UTS and a mount namespace
// of its own: "<address>" or "why: <reason>"; nothing where the system allows no namespace (a user without the
// right).
std::optional<std::string> AnswerUnderHostName(const std::string& name, const Resolver& resolver) {
  const std::optional<std::string> said = testing::AnswerOfChild([&] {
    if (unshare(CLONE_NEWUTS | CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        sethostname(name.data(), name.size()) != 0 ||
        !BindText("/etc/nsswitch.conf", std::string("hosts: ") + resolver.hosts_services + "\n") ||
        !BindText("/etc/resolv.conf",
                  std::string("nameserver ") + resolver.name_server + "\noptions timeout:1 attempts:1\n")) {
      return std::string("skip");
    }
    const int silent_server = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    inet_pton(AF_INET, resolver.name_server, &address.sin_addr);
    if (resolver.server_listens &&
        bind(silent_server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      return std::string("skip");
    }
    const Answer<CString> answer = NativePlatform().HostIpv4Address();
    return answer.value ? ToUtf8(*answer.value) : "why: " + answer.why;
  });
  return said == "skip" ? std::nullopt : said;
}

TEST(LinuxAddress, TheHostNamesFirstAddressOrWhyThereIsNone) {
  const Resolver files{"files", "127.0.0.1"};
  const std::optional<std::string> local = AnswerUnderHostName("localhost", files);
  if (!local) {
    GTEST_SKIP() << "no UTS and mount namespace for this user: the host name cannot be set";
  }
  EXPECT_EQ(*local, "127.0.0.1");
  EXPECT_EQ(AnswerUnderHostName("wren-test.invalid", files), "why: the host name does not resolve");
  // A name server on this machine's loopback address where none listens: the query is refused at once.
  EXPECT_EQ(AnswerUnderHostName("wren-test.invalid", {"files dns", "127.0.0.1"}),
            "why: the name server refused the query or could not be reached");
  // One that takes the query and never answers: the resolver gives up after its timeout of a second.
  EXPECT_EQ(AnswerUnderHostName("wren-test.invalid", {"files dns", "127.0.0.1", true}),
            "why: the name server did not answer in time");
}

TEST(LinuxAddress, ThisHostsAnswerIsTheResolversFirstAddress) {
  const ProbedText probed = CollectIpAddress(NativePlatform());
  std::array<char, 256> name{};
  ASSERT_EQ(gethostname(name.data(), name.size()), 0);
  // The plain, non-reentrant lookup as an independent answer, in the resolver's order.
  const hostent* entry = gethostbyname(name.data());
  if (entry != nullptr && entry->h_addrtype == AF_INET && entry->h_addr_list[0] != nullptr) {
    in_addr first{};
    std::memcpy(&first, entry->h_addr_list[0], sizeof first);
    EXPECT_EQ(ToUtf8(probed.text), inet_ntoa(first));
    EXPECT_EQ(probed.why, "");
  } else {
    EXPECT_EQ(ToUtf8(probed.text), "0.0.0.0");
    EXPECT_NE(probed.why, "");
  }
}

TEST(NativeProcessor, SignatureIsSixteenUpperCaseHexDigitsOfThisProcessor) {
  const ProbedText signature = GetProcessorSignature(NativePlatform());
  ASSERT_EQ(signature.text.size(), 16u);
  for (const wchar_t c : signature.text) {
    EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')) << ToUtf8(signature.text);
  }
  EXPECT_EQ(signature.text == L"0000000000000000", !signature.why.empty()) << signature.why;
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(signature.why, "") << "every x86-64 processor has CPUID";
#else
  // Where the kernel publishes the register (any arm64 kernel since 4.11), it is read; under user emulation on
  // another processor's kernel the file is missing.
  const bool published = access(("/sys" + std::string(kCpu0MainIdPath)).c_str(), F_OK) == 0;
  EXPECT_EQ(signature.why.empty(), published) << signature.why;
#endif
}

TEST(LinuxProcessor, TheMainIdRegisterOfCpu0AsTheKernelPublishesIt) {
  char pattern[] = "/tmp/wren-sysfs-XXXXXX";
  const std::string sysfs = mkdtemp(pattern);
  const std::string file = sysfs + kCpu0MainIdPath;

  const Answer<ProcessorIdentification> missing = ReadPublishedMainId(sysfs);
  EXPECT_EQ(missing.why, "the kernel publishes no processor identification (" + file + " is missing)");

  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file) << "0x00000000410fd083\n";
  const Answer<ProcessorIdentification> read = ReadPublishedMainId(sysfs);
  ASSERT_TRUE(read.value) << read.why;
  EXPECT_EQ(std::get<ArmMainId>(*read.value).midr_el1, 0x410FD083u);

  std::ofstream(file) << "unknown\n";
  EXPECT_EQ(ReadPublishedMainId(sysfs).why, file + " holds no register value");

  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // not a plain file
  EXPECT_EQ(ReadPublishedMainId(sysfs).why, file + " could not be read: Invalid argument");
  std::filesystem::remove_all(sysfs);
}

}  // namespace
}  // namespace wren
