#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "online/http.h"

namespace wren::online {
namespace {

struct Received {
  std::string body;
  std::string retry_after;
  bool too_long = false;
};

std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto* received = static_cast<Received*>(context);
  const std::size_t bytes = size * count;
  if (received->body.size() + bytes > kLargestAnswer) {
    received->too_long = true;
    return 0;  // ends the transfer
  }
  received->body.append(data, bytes);
  return bytes;
}

std::size_t TakeHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto* received = static_cast<Received*>(context);
  const std::string line(data, size * count);
  constexpr std::string_view kName = "retry-after:";
  if (line.size() > kName.size()) {
    std::string name = line.substr(0, kName.size());
    for (char& c : name) {
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (name == kName) {
      const std::size_t first = line.find_first_not_of(" \t", kName.size());
      const std::size_t last = line.find_last_not_of(" \t\r\n");
      received->retry_after = first == std::string::npos || last < first ? "" : line.substr(first, last - first + 1);
    }
  }
  return size * count;
}

struct Easy {
  CURL* handle = curl_easy_init();
  curl_slist* headers = nullptr;
  Easy() = default;
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  ~Easy() {
    curl_slist_free_all(headers);
    curl_easy_cleanup(handle);
  }
};

}  // namespace

HttpReply Post(const HttpRequest& request) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpReply reply;
  Easy easy;
  if (easy.handle == nullptr) {
    reply.failure = "libcurl could not start a transfer";
    return reply;
  }
  Received received;
  char error[CURL_ERROR_SIZE] = {};
  const long milliseconds = static_cast<long>(request.timeout.count());
  easy.headers = curl_slist_append(easy.headers, "Content-Type: application/json");
  easy.headers = curl_slist_append(easy.headers, "Accept: application/json");
  CURL* curl = easy.handle;
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // a POST is never re-sent elsewhere
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.json_body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, easy.headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "wren-online (libcurl)");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM in a program with threads
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // The system's CA store, or the file SSL_CERT_FILE names, as OpenSSL's own programs and Python read it.
  if (const char* authorities = std::getenv("SSL_CERT_FILE"); authorities != nullptr && *authorities != '\0') {
    curl_easy_setopt(curl, CURLOPT_CAINFO, authorities);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, TakeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, TakeHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &received);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  // Proxies come from the environment (http_proxy, https_proxy, no_proxy), as libcurl reads them by default.
  const CURLcode done = curl_easy_perform(curl);
  if (done != CURLE_OK) {
    reply.failure = received.too_long ? "the answer is longer than a licence desk's"
                                      : (*error != '\0' ? std::string(error) : curl_easy_strerror(done));
    return reply;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  reply.status = static_cast<int>(status);
  reply.body = std::move(received.body);
  reply.retry_after = std::move(received.retry_after);
  return reply;
}

}  // namespace wren::online
