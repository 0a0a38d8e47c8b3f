#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "identity/probes/platform.h"

namespace wren {

// A file's text, or why it could not be read (a sentence).
struct FileText {
  std::optional<std::string> text;
  std::string why;
};

// What wren-licence asks of the system, one question each; licence_system_<system>.cpp answers, tests script it.
class LicenceSystem {
 public:
  virtual ~LicenceSystem() = default;

  // A licence or public key file; "-" is standard input. At most `limit` bytes: a larger file is refused.
  virtual FileText ReadFile(const std::string& path, std::size_t limit) = 0;

  // A secret key file. On Linux a file its group or others may read is refused, with how to mend it, as ssh
  // refuses such a key. The reason never holds the file's content.
  virtual FileText ReadSecretKeyFile(const std::string& path) = 0;

  // Writes a new secret key file readable by its owner alone, never over an existing file; why not, or nothing.
  virtual std::optional<std::string> CreateSecretKeyFile(const std::string& path, const std::string& text) = 0;

  // A passphrase typed on the terminal after `prompt`, without echo, its line end removed; nothing when the
  // program has no terminal to ask on (a service, a pipe, a build).
  virtual std::optional<std::string> AskPassphrase(const std::string& prompt) = 0;

  // Seconds since 1970-01-01 00:00 UTC.
  virtual std::int64_t Now() = 0;

  // The machine the program runs on, for its machine code.
  virtual Platform& Machine() = 0;
};

// The system this program was built for.
LicenceSystem& NativeLicenceSystem();

}  // namespace wren
