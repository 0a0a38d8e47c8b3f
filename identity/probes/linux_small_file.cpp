#include "identity/probes/linux_small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "identity/probes/linux_file_descriptor.h"

namespace wren {
SmallFile ReadSmallFile(const std::string& path, std::size_t limit) {
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    return {std::nullopt, errno};
  }
  struct stat status {};
  if (fstat(file.get(), &status) != 0) {
    return {std::nullopt, errno};
  }
  // Checked on the open descriptor, so the file tested is the file read, even if the path changes
  // meanwhile.
  if (!S_ISREG(status.st_mode)) {
    return {std::nullopt, EINVAL};
  }
  std::string content;
  std::array<char, 4096> chunk{};
  for (;;) {
    const ssize_t got = read(file.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return {std::nullopt, errno};
    }
    if (got == 0) {
      return {std::move(content), 0};
    }
    content.append(chunk.data(), static_cast<std::size_t>(got));
    // Exactly `limit` bytes are accepted; the chunk that passes it ends the read.
    if (content.size() > limit) {
      return {std::nullopt, EFBIG};
    }
  }
}

std::string WhyNotReadableByThisUser(const std::string& file, const std::string& read_path) {
  struct stat status {};
  std::string mode;
  if (stat(read_path.c_str(), &status) == 0) {
    std::array<char, 8> bits{};
    std::snprintf(bits.data(), bits.size(), "%04o", static_cast<unsigned int>(status.st_mode & 07777));
    mode = std::string("; its mode is ") + bits.data();
  }
  return file + " may not be read by this user (permission denied" + mode +
         "): a user who may read it, root among them, composes another code";
}

}  // namespace wren
