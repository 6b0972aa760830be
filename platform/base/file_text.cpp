// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a local file's text: opened without waiting (a FIFO would wait for
// a writer), looked at before it is read, and read no further than its
// bound.

#include "platform/base/file_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::files {
namespace {

std::string SizeOf(std::size_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

int ReadFileText(const std::string& path, std::size_t limit, std::string& text, std::string& why,
                 FileId* id) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    why = std::strerror(error);
    return error;
  }
  int error = 0;
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (known && id != nullptr) *id = {st.st_dev, st.st_ino};
  if (!known) {
    error = errno;
    why = std::strerror(error);
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
    why = std::strerror(error);
  } else if (!S_ISREG(st.st_mode)) {
    error = ENOTSUP;
    why = "not a regular file";
  } else if (static_cast<std::size_t>(st.st_size) > limit) {
    error = EFBIG;
    why = "larger than " + SizeOf(limit);
  }
  char chunk[65536];
  while (error == 0) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      why = std::strerror(error);
    } else if (got == 0) {
      break;
    } else if (text.size() + static_cast<std::size_t>(got) > limit) {
      // It grew while it was read.
      error = EFBIG;
      why = "larger than " + SizeOf(limit);
    } else {
      text.append(chunk, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  if (error != 0) text.clear();
  return error;
}

}  // namespace tolvane::files
