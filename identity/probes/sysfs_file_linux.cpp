/*
 * Reads a small regular file whole and returns its content with error 0, or no content and an
 * errno value.
 */
#include "identity/probes/sysfs_file_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace wren {
namespace {

// Closes a file descriptor on every path.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

SmallFile ReadSmallFile(const std::string& path) {
  const OpenFile file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    // The result takes errno before the destructor of file runs, so closing cannot change the
    // reported error.
    return {std::nullopt, errno};
  }
  struct stat status {};
  if (fstat(file.get(), &status) != 0) {
    return {std::nullopt, errno};
  }
  // Turns away directories, pipes and devices; O_NONBLOCK above keeps the open of a pipe from
  // waiting for a writer.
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
    // Checked after each chunk, so an endless file stops here; content of exactly
    // kLargestAttribute bytes still passes.
    if (content.size() > kLargestAttribute) {
      return {std::nullopt, EFBIG};
    }
  }
}

}  // namespace wren
