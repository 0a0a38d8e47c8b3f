#include <windows.h>
#include <winhttp.h>

#include <string>
#include <vector>

#include "online/http.h"

// Older SDK headers lack the newer flags; their values are Windows' own.
#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 0x00000800
#endif
#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif
#ifndef WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4
#endif

namespace wren::online {
namespace {

std::wstring Wide(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  }
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                        nullptr);
  }
  return text;
}

// Whether this is Windows 7 or Server 2008 R2 (6.1), where TLS 1.2 in WinHTTP needs update KB3140245.
bool IsWindows7() {
  OSVERSIONINFOEXW wanted{};
  wanted.dwOSVersionInfoSize = sizeof wanted;
  wanted.dwMajorVersion = 6;
  wanted.dwMinorVersion = 1;
  DWORDLONG mask = 0;
  mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_EQUAL);
  return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, mask) != 0;
}

std::string Failure(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
      return "the desk did not answer in time (timed out)";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "the desk could not be reached (the connection was refused or no route leads there)";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "the desk's name could not be resolved";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "the connection to the desk was broken";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return IsWindows7() ? "the secure channel to the desk failed: Windows 7 needs update KB3140245 (and TLS 1.2 "
                            "turned on for WinHTTP) to speak TLS 1.2"
                          : "the secure channel to the desk failed (its certificate, or TLS 1.2)";
    default: {
      wchar_t text[512] = {};
      FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     GetModuleHandleW(L"winhttp.dll"), error, 0, text, 512, nullptr);
      std::string words = Narrow(text);
      while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) {
        words.pop_back();
      }
      return "WinHTTP failed (" + std::to_string(error) + (words.empty() ? ")" : "): " + words);
    }
  }
}

struct Handle {
  HINTERNET value = nullptr;
  explicit Handle(HINTERNET opened) : value(opened) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (value != nullptr) {
      WinHttpCloseHandle(value);
    }
  }
};

HINTERNET OpenSession() {
  // The system's proxy settings: automatic where Windows has it (8.1 and later), else WinHTTP's own (netsh).
  HINTERNET session = WinHttpOpen(L"wren-online (WinHTTP)", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) {
    session = WinHttpOpen(L"wren-online (WinHTTP)", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  }
  return session;
}

// One exchange shared by the caller and the thread that makes it, freed by whichever lets go of it last: a caller
// whose time ran out returns, and the thread ends once the request it was blocked in is closed.
struct Shared {
  HttpRequest request;
  HttpReply reply;
  CRITICAL_SECTION lock;
  HINTERNET blocking = nullptr;  // the request handle, while the thread may block in it
  bool abandoned = false;
  LONG holders = 2;

  explicit Shared(HttpRequest made) : request(std::move(made)) { InitializeCriticalSection(&lock); }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  ~Shared() { DeleteCriticalSection(&lock); }
  void Release() {
    if (InterlockedDecrement(&holders) == 0) {
      delete this;
    }
  }
};

// The request handle for the caller to close should its time run out; false when it has already.
bool Publish(Shared& shared, HINTERNET request) {
  EnterCriticalSection(&shared.lock);
  const bool go_on = !shared.abandoned;
  if (go_on) {
    shared.blocking = request;
  }
  LeaveCriticalSection(&shared.lock);
  return go_on;
}

// Closes the request handle once: the thread's when it is done, or the caller's to end a call that ran out of time
// (closing a handle ends what blocks in it).
void CloseBlocking(Shared& shared, bool abandon) {
  EnterCriticalSection(&shared.lock);
  shared.abandoned = shared.abandoned || abandon;
  HINTERNET request = shared.blocking;
  shared.blocking = nullptr;
  LeaveCriticalSection(&shared.lock);
  if (request != nullptr) {
    WinHttpCloseHandle(request);
  }
}

HttpReply Exchange(Shared& shared) {
  const HttpRequest& request = shared.request;
  HttpReply reply;
  const std::wstring url = Wide(request.url);
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
    reply.failure = "the desk's address cannot be read";
    return reply;
  }
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring path = parts.dwUrlPathLength > 0 ? std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength)
                                                      : std::wstring(L"/");
  Handle session(OpenSession());
  if (session.value == nullptr) {
    reply.failure = Failure(GetLastError());
    return reply;
  }
  // TLS 1.2 and 1.3, said outright: Windows 7's default is older. A Windows without TLS 1.2 (XP, 2003) refuses
  // the flag, and no licence is asked of it over a channel anyone could read.
  if (secure) {
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!WinHttpSetOption(session.value, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
      protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
      if (!WinHttpSetOption(session.value, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
        reply.failure = "this Windows cannot speak TLS 1.2 to the desk (Windows XP and Server 2003 cannot): use "
                        "the desk's page on another computer";
        return reply;
      }
    }
  }
  const int milliseconds = static_cast<int>(request.timeout.count());
  WinHttpSetTimeouts(session.value, milliseconds, milliseconds, milliseconds, milliseconds);
  Handle connection(WinHttpConnect(session.value, host.c_str(), parts.nPort, 0));
  if (connection.value == nullptr) {
    reply.failure = Failure(GetLastError());
    return reply;
  }
  const HINTERNET opened = WinHttpOpenRequest(connection.value, L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
  if (opened == nullptr) {
    reply.failure = Failure(GetLastError());
    return reply;
  }
  if (!Publish(shared, opened)) {
    WinHttpCloseHandle(opened);
    reply.failure = "the desk did not answer in time (timed out)";
    return reply;
  }
  struct Exchanged {
    Shared& shared;
    HINTERNET value;
    ~Exchanged() { CloseBlocking(shared, false); }
  } exchange{shared, opened};
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;  // a POST is never re-sent elsewhere
  WinHttpSetOption(exchange.value, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  const wchar_t kHeaders[] = L"Content-Type: application/json\r\nAccept: application/json\r\n";
  if (!WinHttpSendRequest(exchange.value, kHeaders, static_cast<DWORD>(-1L),
                          const_cast<char*>(request.json_body.data()), static_cast<DWORD>(request.json_body.size()),
                          static_cast<DWORD>(request.json_body.size()), 0) ||
      !WinHttpReceiveResponse(exchange.value, nullptr)) {
    reply.failure = Failure(GetLastError());
    return reply;
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(exchange.value, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  wchar_t retry_after[64] = {};
  size = sizeof retry_after;
  if (WinHttpQueryHeaders(exchange.value, WINHTTP_QUERY_RETRY_AFTER, WINHTTP_HEADER_NAME_BY_INDEX, retry_after, &size,
                          WINHTTP_NO_HEADER_INDEX)) {
    reply.retry_after = Narrow(retry_after);
  }
  std::vector<char> block(16384);
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(exchange.value, block.data(), static_cast<DWORD>(block.size()), &got)) {
      reply.failure = Failure(GetLastError());
      return reply;
    }
    if (got == 0) {
      break;
    }
    if (reply.body.size() + got > kLargestAnswer) {
      reply.failure = "the answer is longer than a licence desk's";
      return reply;
    }
    reply.body.append(block.data(), got);
  }
  reply.status = static_cast<int>(status);
  return reply;
}

DWORD WINAPI MakeExchange(void* context) {
  auto* shared = static_cast<Shared*>(context);
  shared->reply = Exchange(*shared);
  shared->Release();
  return 0;
}

}  // namespace

HttpReply Post(const HttpRequest& request) {
  // WinHTTP's own timeouts bound each step, not the whole exchange (and Wine's leave a server that takes the
  // connection and never answers waiting for ever): the exchange runs on a thread of its own, and the call ends
  // at its deadline whatever that thread is blocked in.
  auto* shared = new Shared(request);
  const HANDLE thread = CreateThread(nullptr, 0, MakeExchange, shared, 0, nullptr);
  if (thread == nullptr) {
    HttpReply reply = Exchange(*shared);
    delete shared;
    return reply;
  }
  const DWORD waited = WaitForSingleObject(thread, static_cast<DWORD>(request.timeout.count()));
  CloseHandle(thread);
  HttpReply reply;
  if (waited == WAIT_OBJECT_0) {
    reply = std::move(shared->reply);
  } else {
    CloseBlocking(*shared, true);
    reply.failure = "the desk did not answer in time (timed out)";
  }
  shared->Release();
  return reply;
}

}  // namespace wren::online
