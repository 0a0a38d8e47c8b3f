/*
 * Plays Windows Sockets from a script and enforces the session order: Startup must succeed before
 * any other call, and Cleanup ends the session. A call outside it throws, a second Cleanup
 * included.
 */
#include "tests/support/scripted_sockets.h"

#include <algorithm>
#include <stdexcept>

namespace wren::testing {

void ScriptedSockets::Called() {
  if (!started_) {
    throw std::logic_error("a Windows Sockets call outside a started session");
  }
}

bool ScriptedSockets::Startup() {
  ++startups;
  // A scripted failure leaves the session closed, so even Cleanup throws after it.
  started_ = starts;
  return starts;
}

bool ScriptedSockets::HostName(std::span<char, kHostNameBufferSize> name) {
  Called();
  if (!host_name) {
    return false;
  }
  std::fill(name.begin(), name.end(), 'X');  // what was there before the call must not matter
  const std::size_t length = std::min(host_name->size(), name.size());
  std::copy_n(host_name->begin(), length, name.begin());
  // A name that fills the buffer gets no terminator, so the caller has to cope with unterminated
  // text.
  if (length < name.size()) {
    name[length] = '\0';
  }
  return true;
}

Answer<std::vector<Ipv4Address>> ScriptedSockets::ResolveHostAddresses(const char* name) {
  Called();
  // Recorded before the answer, so failed lookups are listed too.
  resolved_names.emplace_back(name);
  return {host_addresses, host_addresses ? "" : resolver_why};
}

std::optional<CString> ScriptedSockets::AddressText(const Ipv4Address& address) {
  Called();
  if (address_text_fails) {
    return std::nullopt;
  }
  CString text;
  for (std::size_t i = 0; i < address.size(); ++i) {
    text += (i != 0 ? L"." : L"") + std::to_wstring(address[i]);
  }
  return text;
}

void ScriptedSockets::Cleanup() {
  Called();
  ++cleanups;
  started_ = false;
}

}  // namespace wren::testing
