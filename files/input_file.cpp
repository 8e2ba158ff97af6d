#include "files/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace files {

Input readInput(int fd, size_t limit) {
  Input input;
  char buffer[65536];
  while (input.bytes.size() <= limit) {
    size_t wanted = std::min(sizeof buffer, limit + 1 - input.bytes.size());
    ssize_t got = ::read(fd, buffer, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) input.error = errno;
    if (got <= 0) return input;
    input.bytes.append(buffer, size_t(got));
  }
  input.tooLong = true;
  return input;
}

Input readInput(const std::filesystem::path& file, size_t limit) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Input unread;
    unread.error = errno;
    return unread;
  }
  Input input = readInput(fd, limit);
  ::close(fd);
  return input;
}

std::string sizeName(size_t bytes) {
  constexpr size_t KIB = 1024, MIB = KIB * KIB;
  if (bytes >= MIB && bytes % MIB == 0) return std::to_string(bytes / MIB) + " MiB";
  if (bytes >= KIB && bytes % KIB == 0) return std::to_string(bytes / KIB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace files
