#include <windows.h>

#include <random>
#include <string>

#include "licence/owner_only_rights_win32.h"
#include "online/licence_files.h"

namespace wren::online {
namespace {

constexpr DWORD kLargestFile = 256 * 1024;

std::wstring Wide(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  }
  return wide;
}

std::string Why(const std::string& what, DWORD error) {
  char text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                 nullptr);
  std::string words = text;
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) {
    words.pop_back();
  }
  return what + ": " + (words.empty() ? "error " + std::to_string(error) : words);
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::string& path) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  std::string text(kLargestFile, '\0');
  DWORD got = 0;
  const bool read = ReadFile(file, text.data(), kLargestFile, &got, nullptr) != 0;
  CloseHandle(file);
  if (!read) {
    return std::nullopt;
  }
  text.resize(got);
  return text;
}

std::string StoreAtomically(const std::string& path, const std::string& text) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  static thread_local std::mt19937 pick{std::random_device{}()};
  OwnerOnlyRights rights;  // the user's alone from its first byte, whatever the folder passes on
  const std::string stem = folder + "." + name + ".";
  std::string scratch;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
    scratch = stem;
    scratch += std::to_string(pick() % 1000000000u);
    scratch += ".new";
    file = CreateFileW(Wide(scratch).c_str(), GENERIC_WRITE | WRITE_DAC | WRITE_OWNER, 0, rights.Attributes(),
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    return Why("cannot write beside " + path, GetLastError());
  }
  DWORD written = 0;
  const bool done = rights.Apply(file) &&
                    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
                    written == text.size() && FlushFileBuffers(file) != 0;
  const DWORD write_error = GetLastError();
  CloseHandle(file);
  if (!done) {
    DeleteFileW(Wide(scratch).c_str());
    return Why("cannot write " + scratch, write_error);
  }
  // MOVEFILE_WRITE_THROUGH: the rename itself reaches the disk before the call returns.
  if (MoveFileExW(Wide(scratch).c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
      0) {
    const DWORD rename_error = GetLastError();
    DeleteFileW(Wide(scratch).c_str());
    return Why("cannot replace " + path, rename_error);
  }
  return {};
}

}  // namespace wren::online
