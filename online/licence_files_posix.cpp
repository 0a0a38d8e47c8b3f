#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "online/licence_files.h"

namespace wren::online {
namespace {

constexpr std::size_t kLargestFile = std::size_t{256} * 1024;

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool WriteAll(int file, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t done = ::write(file, text.data() + written, text.size() - written);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return false;
    }
    written += static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return std::nullopt;
  }
  std::string text;
  char block[8192];
  while (text.size() <= kLargestFile) {
    const ssize_t got = ::read(file, block, sizeof block);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(file);
  return text.substr(0, kLargestFile);
}

std::string StoreAtomically(const std::string& path, const std::string& text) {
  const std::size_t slash = path.rfind('/');
  std::string scratch = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
                        path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX.new";
  std::vector<char> name(scratch.begin(), scratch.end());
  name.push_back('\0');
  const int file = ::mkostemps(name.data(), 4, O_CLOEXEC);  // mode 0600, whatever the umask
  if (file < 0) {
    return std::string("cannot write beside ") + path + ": " + std::strerror(errno);
  }
  scratch.assign(name.data());
  const bool written = WriteAll(file, text) && ::fsync(file) == 0;
  const int write_error = errno;
  if (::close(file) != 0 || !written) {
    ::unlink(scratch.c_str());
    return "cannot write " + scratch + ": " + std::strerror(write_error);
  }
  if (::rename(scratch.c_str(), path.c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(scratch.c_str());
    return "cannot replace " + path + ": " + std::strerror(rename_error);
  }
  // The rename itself reaches the disk.
  const int folder = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return {};
}

}  // namespace wren::online
