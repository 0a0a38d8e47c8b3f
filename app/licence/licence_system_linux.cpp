/*
 * Answers what wren-licence asks about files, the terminal, the clock and the machine through
 * Linux system calls. Named files, standard input and secret key files share one bounded read
 * loop, and a secret key file must first pass checks of its type and mode. Failures come back as
 * sentences for the user. The object has no data members, so its methods can be called in any
 * order.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sodium.h>

#include "app/licence/licence_system.h"
#include "licence/licence_keys.h"
#include "identity/probes/linux_file_descriptor.h"

namespace wren {
namespace {

std::string Why(const std::string& path, int error) {
  return (path == "-" ? std::string("standard input") : path) + ": " + std::strerror(error);
}

// All of an open file, up to `limit` bytes.
FileText ReadAll(int fd, const std::string& path, std::size_t limit) {
  std::string text;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    // A signal that arrives before any data ends the read with EINTR; that is no failure of the
    // file, so the read is repeated.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return {std::nullopt, Why(path, errno)};
    }
    if (got == 0) {
      return {std::move(text), ""};
    }
    text.append(chunk.data(), static_cast<std::size_t>(got));
    // Checked after each chunk: exactly `limit` bytes pass, one more is refused. The text is wiped
    // because it may be a secret key.
    if (text.size() > limit) {
      sodium_memzero(text.data(), text.size());
      return {std::nullopt, (path == "-" ? std::string("standard input") : path) + ": larger than " +
                                std::to_string(limit / 1024) + " KiB"};
    }
  }
}

class LinuxLicenceSystem final : public LicenceSystem {
 public:
  FileText ReadFile(const std::string& path, std::size_t limit) override {
    if (path == "-") {
      return ReadAll(STDIN_FILENO, path, limit);
    }
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
      return {std::nullopt, Why(path, errno)};
    }
    return ReadAll(file.get(), path, limit);
  }

  FileText ReadSecretKeyFile(const std::string& path) override {
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer, so that the check
    // for a regular file below can refuse it.
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
      return {std::nullopt, Why(path, errno)};
    }
    struct stat status {};
    // Asks the open descriptor, not the path, so type and mode belong to the very file that is
    // read, even if the path is renamed meanwhile.
    if (fstat(file.get(), &status) != 0) {
      return {std::nullopt, Why(path, errno)};
    }
    if (!S_ISREG(status.st_mode)) {
      return {std::nullopt, path + ": not a regular file"};
    }
    // Any right of the group or others is enough, not only reading: 0600 and 0400 pass, 0640 and
    // 0601 are refused.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      char mode[8] = {};
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
      return {std::nullopt, path + ": the secret key may be read by others (mode " + mode +
                                "); make it the owner's alone: chmod 600 " + path};
    }
    return ReadAll(file.get(), path, 4096);
  }

  std::optional<std::string> CreateSecretKeyFile(const std::string& path, const std::string& text) override {
    // O_EXCL makes the test for an existing file and its creation one step, so no file can appear
    // in between and be overwritten.
    const FileDescriptor file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0) {
      return errno == EEXIST ? path + ": the file exists; a secret key is never written over another file"
                             : Why(path, errno);
    }
    // The mode asked for is cut by the umask only to fewer rights, never more: 0600 or less.
    std::string_view rest(text);
    while (!rest.empty()) {
      const ssize_t written = write(file.get(), rest.data(), rest.size());
      if (written < 0 && errno == EINTR) {
        continue;
      }
      // A write of 0 bytes counts as EIO, else the loop might never end. The sentence is made
      // before unlink, which can change errno. The partial file is removed, so that another try
      // does not meet EEXIST.
      if (written <= 0) {
        const std::string why = Why(path, written < 0 ? errno : EIO);
        unlink(path.c_str());
        return why;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (fsync(file.get()) != 0) {
      const std::string why = Why(path, errno);
      unlink(path.c_str());
      return why;
    }
    return std::nullopt;
  }

  std::optional<std::string> AskPassphrase(const std::string& prompt) override {
    // The controlling terminal itself, as ssh and gpg ask: standard input may be a file or a pipe.
    const FileDescriptor tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios before{};
    if (tty.get() < 0 || tcgetattr(tty.get(), &before) != 0) {
      return std::nullopt;
    }
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still shows the line end, so the cursor moves on after Enter while the passphrase
    // stays hidden.
    quiet.c_lflag |= ECHONL;
    if (write(tty.get(), prompt.data(), prompt.size()) < 0 || tcsetattr(tty.get(), TCSAFLUSH, &quiet) != 0) {
      return std::nullopt;
    }
    std::string typed;
    char c = 0;
    for (;;) {
      const ssize_t got = read(tty.get(), &c, 1);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      // Keeps at most one character more than kLongestPassphrase, so a caller can tell a
      // passphrase that is too long from one that just fits. End of input returns what was typed
      // so far, perhaps an empty text, which is not the same as the nothing returned without a
      // terminal.
      if (got <= 0 || c == '\n' || typed.size() > kLongestPassphrase) {
        break;
      }
      typed.push_back(c);
    }
    // Brings the echo back; TCSAFLUSH also discards the unread rest of an overlong line, which the
    // shell would otherwise take as input.
    tcsetattr(tty.get(), TCSAFLUSH, &before);
    if (!typed.empty() && typed.back() == '\r') {
      typed.pop_back();
    }
    return typed;
  }

  std::int64_t Now() override { return static_cast<std::int64_t>(std::time(nullptr)); }

  Platform& Machine() override { return NativePlatform(); }
};

}  // namespace

LicenceSystem& NativeLicenceSystem() {
  static LinuxLicenceSystem system;
  return system;
}

}  // namespace wren
