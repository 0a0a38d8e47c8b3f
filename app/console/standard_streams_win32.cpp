#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/console/exit_status.h"
#include "app/console/standard_streams.h"
#include "identity/text.h"

namespace wren {
namespace {

// A console window shows wide characters whatever its code page; a file or a pipe gets the UTF-8 bytes.
bool IsConsole(HANDLE stream) {
  DWORD mode = 0;
  return GetFileType(stream) == FILE_TYPE_CHAR && GetConsoleMode(stream, &mode) != 0;
}

// Each function returns 0 or the system's error code.
DWORD WriteToConsole(HANDLE console, const std::string& utf8) {
  const CString text = FromUtf8(ValidUtf8(utf8)).value_or(CString());
  std::wstring_view rest(text);
  while (!rest.empty()) {
    // Older consoles refuse long writes; a piece never ends between the two halves of a surrogate pair.
    std::size_t piece = std::min<std::size_t>(rest.size(), 4096);
    if (piece < rest.size() && rest[piece - 1] >= 0xD800 && rest[piece - 1] <= 0xDBFF) {
      --piece;
    }
    DWORD written = 0;
    if (!WriteConsoleW(console, rest.data(), static_cast<DWORD>(piece), &written, nullptr)) {
      return GetLastError();
    }
    if (written == 0) {
      return ERROR_WRITE_FAULT;
    }
    rest.remove_prefix(written);
  }
  return 0;
}

DWORD WriteToFile(HANDLE file, std::string_view utf8) {
  // Windows' own line ends, so that Notepad on every version shows the lines apart.
  std::string text;
  text.reserve(utf8.size() + static_cast<std::size_t>(std::count(utf8.begin(), utf8.end(), '\n')));
  for (const char c : utf8) {
    if (c == '\n') {
      text += '\r';
    }
    text += c;
  }
  std::string_view rest(text);
  while (!rest.empty()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 20));
    if (!WriteFile(file, rest.data(), piece, &written, nullptr)) {
      return GetLastError();
    }
    if (written == 0) {
      return ERROR_WRITE_FAULT;
    }
    rest.remove_prefix(written);
  }
  return 0;
}

DWORD WriteText(HANDLE stream, const std::string& utf8) {
  if (utf8.empty()) {
    return 0;
  }
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) {  // started without that stream
    return ERROR_INVALID_HANDLE;
  }
  return IsConsole(stream) ? WriteToConsole(stream, utf8) : WriteToFile(stream, utf8);
}

// The system's sentence for an error, in its own language, and the error's number.
std::string ErrorText(DWORD error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  CString sentence = length != 0 && message != nullptr ? CString(message, length) : CString();
  LocalFree(message);
  while (!sentence.empty() && (sentence.back() == L'\r' || sentence.back() == L'\n' || sentence.back() == L' ')) {
    sentence.pop_back();
  }
  const std::string number = "Windows error " + std::to_string(error);
  return sentence.empty() ? number : ToUtf8(sentence) + " (" + number + ")";
}

}  // namespace

OutputStream StandardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }
OutputStream StandardError() { return GetStdHandle(STD_ERROR_HANDLE); }

bool IsTerminal(OutputStream stream) { return stream != nullptr && stream != INVALID_HANDLE_VALUE && IsConsole(stream); }

int WriteOutput(OutputStream out_stream, OutputStream err_stream, const std::string& out, const std::string& err,
                int status, std::string_view program) {
  const DWORD out_error = WriteText(out_stream, out);
  WriteText(err_stream, err);
  if (out_error != 0) {
    WriteText(err_stream, std::string(program) + ": cannot write the output: " + ErrorText(out_error) + "\n");
    return kExitOutputFailed;
  }
  return status;
}

}  // namespace wren
