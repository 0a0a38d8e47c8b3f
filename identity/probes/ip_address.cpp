#include "identity/probes/ip_address.h"

#include <algorithm>
#include <array>

#include "identity/globals.h"
#include "identity/probes/probe_notes.h"

namespace wren {

std::string FormatDottedQuad(const Ipv4Address& address) {
  std::string text;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i != 0) {
      text.push_back('.');
    }
    text += std::to_string(address[i]);
  }
  return text;
}

namespace {

// The text of the first address of the host's own name, or empty; only called inside a started session.
CString FirstHostAddressText(Platform& platform, std::string& note) {
  std::array<char, kHostNameBufferSize> name{};
  if (!platform.HostName(name)) {
    NoteIfUnexplained(note, "the host name could not be read");
    return {};
  }
  // A name that fills the whole buffer has no terminating zero byte and was cut short.
  if (std::find(name.begin(), name.end(), '\0') == name.end()) {
    NoteIfUnexplained(note, "the host name does not fit in 255 bytes");
    return {};
  }
  const auto addresses = platform.ResolveHostAddresses(name.data());
  if (!addresses) {
    NoteIfUnexplained(note, "the host name does not resolve");
    return {};
  }
  if (addresses->empty()) {
    NoteIfUnexplained(note, "the host name has no IPv4 address");
    return {};
  }
  const auto text = platform.AddressText(addresses->front());
  if (!text) {
    NoteIfUnexplained(note, "the address could not be written in dotted form");
    return {};
  }
  return platform.WidenAnsi(*text);
}

}  // namespace

void CollectIpAddress() {
  std::string& note = CurrentProbeNotes().ip_address;
  note.clear();
  g_strIpAddress = FromAscii(kDefaultIpAddress);
  Platform& platform = CurrentPlatform();
  CString ip;
  if (platform.SocketsStartup()) {
    ip = FirstHostAddressText(platform, note);
    platform.SocketsCleanup();
  } else {
    NoteIfUnexplained(note, "the network stack did not start");
  }
  if (!ip.empty()) {
    g_strIpAddress = ip;
  } else {
    NoteIfUnexplained(note, "the address text was empty");
  }
}

}  // namespace wren
