#include <windows.h>

#include <ctime>
#include <sodium.h>

#include "app/licence/licence_system.h"
#include "app/licence/secret_key_rights_win32.h"
#include "licence/licence_keys.h"
#include "identity/text.h"

namespace wren {
namespace {

// The same words as on Linux for what a user meets most, so that a script reads one text on either system.
std::string ErrorText(const std::string& path, DWORD error) {
  std::string words;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      words = "No such file or directory";
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      words = "Permission denied";
      break;
    default:
      words = "Windows error " + std::to_string(error);
  }
  return (path == "-" ? std::string("standard input") : path) + ": " + words;
}

FileText ReadAll(HANDLE file, const std::string& path, std::size_t limit) {
  std::string text;
  char chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE) {  // the end of a pipe
        return {std::move(text), ""};
      }
      return {std::nullopt, ErrorText(path, error)};
    }
    if (got == 0) {
      return {std::move(text), ""};
    }
    text.append(chunk, got);
    if (text.size() > limit) {
      sodium_memzero(text.data(), text.size());
      return {std::nullopt, path + ": larger than " + std::to_string(limit / 1024) + " KiB"};
    }
  }
}

// The path as Windows takes it: UTF-8 from the command line, as wide characters.
CString WidePath(const std::string& path) { return FromUtf8(path).value_or(CString()); }

class WindowsLicenceSystem final : public LicenceSystem {
 public:
  FileText ReadFile(const std::string& path, std::size_t limit) override {
    if (path == "-") {
      return ReadAll(GetStdHandle(STD_INPUT_HANDLE), path, limit);
    }
    return ReadNamed(path, limit);
  }

  // Windows keeps a file's rights in its access list: one that lets anybody but its owner, SYSTEM and the
  // administrators read the key is refused, as on Linux a mode that lets the group or others read it.
  FileText ReadSecretKeyFile(const std::string& path) override {
    FileText text = ReadNamed(path, 4096);
    if (!text.text) {
      return text;
    }
    if (const std::optional<std::wstring> other = OtherReaderOf(WidePath(path))) {
      std::string& secret = *text.text;
      sodium_memzero(secret.data(), secret.size());
      return {std::nullopt, path + ": the secret key may be read by others (" + ToUtf8(*other) +
                                "); make it yours alone: icacls \"" + path +
                                "\" /inheritance:r /grant:r \"%USERNAME%\":F"};
    }
    return text;
  }

  std::optional<std::string> CreateSecretKeyFile(const std::string& path, const std::string& text) override {
    OwnerOnlyRights rights;  // the owner's alone from its first byte, whatever the folder passes on
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE | WRITE_DAC, 0, rights.Attributes(),
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_EXISTS ? path + ": the file exists; a secret key is never written over another file"
                                        : ErrorText(path, error);
    }
    // The rights once more before the key is written, so that it never lies in a file others may read.
    if (!rights.Apply(file)) {
      const DWORD error = GetLastError();
      CloseHandle(file);
      DeleteFileW(WidePath(path).c_str());
      return ErrorText(path, error) + " (the file could not be made yours alone)";
    }
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(file);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok) {
      DeleteFileW(WidePath(path).c_str());
      return ErrorText(path, error);
    }
    return std::nullopt;
  }

  std::optional<std::string> AskPassphrase(const std::string& prompt) override {
    // The console itself: standard input may be a file or a pipe.
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD before = 0;
    std::optional<std::string> typed;
    if (input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE && GetConsoleMode(input, &before) &&
        SetConsoleMode(input, (before & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT)) {
      const std::wstring wide_prompt = FromUtf8(prompt).value_or(L"");
      DWORD written = 0;
      WriteConsoleW(output, wide_prompt.data(), static_cast<DWORD>(wide_prompt.size()), &written, nullptr);
      std::wstring line(kLongestPassphrase + 2, L'\0');
      DWORD got = 0;
      if (ReadConsoleW(input, line.data(), static_cast<DWORD>(line.size()), &got, nullptr)) {
        line.resize(got);
        while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) {
          line.pop_back();
        }
        typed = ToUtf8(line);
      }
      SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
      SetConsoleMode(input, before);
      WriteConsoleW(output, L"\r\n", 2, &written, nullptr);
    }
    if (input != INVALID_HANDLE_VALUE) {
      CloseHandle(input);
    }
    if (output != INVALID_HANDLE_VALUE) {
      CloseHandle(output);
    }
    return typed;
  }

  std::int64_t Now() override { return static_cast<std::int64_t>(_time64(nullptr)); }

  Platform& Machine() override { return NativePlatform(); }

 private:
  static FileText ReadNamed(const std::string& path, std::size_t limit) {
    const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // Windows refuses to open a folder as a file with "access denied"; Linux says what it is.
      const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {std::nullopt, path + ": Is a directory"};
      }
      return {std::nullopt, ErrorText(path, error)};
    }
    FileText text = ReadAll(file, path, limit);
    CloseHandle(file);
    return text;
  }
};

}  // namespace

LicenceSystem& NativeLicenceSystem() {
  static WindowsLicenceSystem system;
  return system;
}

}  // namespace wren
