#include "files/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "files/temporaries.h"

namespace files {
namespace fs = std::filesystem;

namespace {

constexpr int MAX_LINKS = 40;  // as the kernel follows them

[[noreturn]] void failWith(const fs::path& target, int error) {
  throw WriteError("cannot write " + target.string() + ": " + std::strerror(error));
}

// The path that `target` names once its symbolic links are followed (the
// last link's target may not exist yet). A link to a device or a pipe is kept
// as it is, to be opened through: its text may name no path (/dev/fd/N).
fs::path followLinks(const fs::path& target) {
  struct stat status;
  if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
  if (::stat(target.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) return target;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.c_str(), nullptr), &std::free);
    if (!real) failWith(target, errno);
    return real.get();
  }
  if (errno != ENOENT) failWith(target, errno);
  fs::path path = target;
  for (int links = 0;; ++links) {
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    if (links == MAX_LINKS) failWith(target, ELOOP);
    std::error_code error;
    fs::path next = fs::read_symlink(path, error);
    if (error) failWith(target, error.value());
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
}

fs::path folderOf(const fs::path& path) {
  fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// Whether `folder`, its links resolved, is where the system shows this
// process's open descriptors: /proc/PID/fd, or a thread's /proc/PID/task/TID/fd.
bool isOwnDescriptorFolder(const fs::path& folder) {
  std::error_code error;
  fs::path real = fs::canonical(folder, error);
  if (error || real.filename() != "fd") return false;
  fs::path process = "/proc/" + std::to_string(::getpid());
  fs::path above = real.parent_path();
  return above == process || (above.parent_path().parent_path() == process && above.parent_path().filename() == "task");
}

std::optional<int> descriptorNumber(const fs::path& name) {
  std::string text = name.string();
  int number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 0) return std::nullopt;
  return number;
}

bool isWritableDescriptor(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// The mode a new file gets: 0666 less the process's umask.
mode_t newFileMode() {
  static const mode_t mode = [] {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mode_t(0666 & ~mask);
  }();
  return mode;
}

void checkFolder(const fs::path& target, const fs::path& folder) {
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0) failWith(target, errno);
  if (!S_ISDIR(status.st_mode)) failWith(target, ENOTDIR);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) failWith(target, errno);
}

}  // namespace

std::optional<int> namedDescriptor(const fs::path& target) {
  if (target == STANDARD_OUTPUT_NAME) return STDOUT_FILENO;
  fs::path path = target;
  for (int links = 0; links <= MAX_LINKS; ++links) {
    if (isOwnDescriptorFolder(folderOf(path))) return descriptorNumber(path.filename());
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return std::nullopt;
    std::error_code error;
    fs::path next = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    path = next.is_absolute() ? next : folderOf(path) / next;
  }
  return std::nullopt;
}

void checkWritable(const fs::path& target) {
  if (target.empty()) failWith(target, ENOENT);
  if (std::optional<int> fd = namedDescriptor(target)) {
    if (!isWritableDescriptor(*fd)) failWith(target, EBADF);
    return;
  }
  fs::path path = followLinks(target);
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) failWith(target, EISDIR);
    if (!S_ISREG(status.st_mode)) {
      if (::access(path.c_str(), W_OK) != 0) failWith(target, errno);
      return;
    }
  } else if (errno != ENOENT) {
    failWith(target, errno);
  }
  checkFolder(target, folderOf(path));
}

void checkDirectoryWritable(const fs::path& directory) {
  fs::path path = directory;
  for (;;) {
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) {
        throw WriteError("cannot make the directory " + directory.string() + ": " +
                         (path == directory ? "it is not a directory" : path.string() + " is not a directory"));
      }
      if (::access(path.c_str(), W_OK | X_OK) != 0) {
        throw WriteError("cannot write into " + directory.string() + ": " + std::strerror(errno));
      }
      return;
    }
    if (errno != ENOENT) throw WriteError("cannot write into " + directory.string() + ": " + std::strerror(errno));
    fs::path parent = path.parent_path();
    if (parent.empty() || parent == path) parent = ".";
    if (parent == path) return;
    path = parent;
  }
}

std::string fileIdentity(const fs::path& path) {
  struct stat status;
  std::optional<int> fd = namedDescriptor(path);
  if (fd ? ::fstat(*fd, &status) == 0 : ::stat(path.c_str(), &status) == 0) {
    return "inode " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }
  std::error_code error;
  fs::path whole = fs::weakly_canonical(fs::absolute(path, error), error);
  return "path " + (error ? fs::absolute(path, error) : whole).lexically_normal().string();
}

std::string descriptorIdentity(int fd) { return fileIdentity("/dev/fd/" + std::to_string(fd)); }

namespace {

// Gives `temporary` the name `path` unless a file has it: false then.
bool nameIfFree(const std::string& temporary, const fs::path& path) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) failWith(path, errno);
  // A file system that cannot rename without replacing: a link cannot replace either.
  if (::link(temporary.c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) return false;
    failWith(path, errno);
  }
  ::unlink(temporary.c_str());
  return true;
}

}  // namespace

fs::path writeNewFile(const fs::path& folder, const std::function<std::string(int)>& nameFor,
                      const std::function<void(std::FILE*, const fs::path&)>& write) {
  fs::path first = folder / nameFor(1);
  std::string temporary = (folder / (temporaryPrefix(first.filename().string()) + "XXXXXX")).string();
  int fd = makeTemporary(temporary);
  if (fd < 0) failWith(first, errno);
  ::fchmod(fd, newFileMode());
  struct Discard {
    const std::string& path;
    bool armed = true;
    ~Discard() {
      if (!armed) return;
      ::unlink(path.c_str());
      forgetTemporary(path);
    }
  } discard{temporary};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "wb"), &std::fclose);
  if (!file) {
    int error = errno;
    ::close(fd);
    failWith(first, error);
  }
  write(file.get(), first);
  int error = std::fflush(file.get()) != 0 ? errno : std::ferror(file.get()) ? EIO : 0;
  if (std::fclose(file.release()) != 0 && error == 0) error = errno;
  if (error != 0) failWith(first, error);
  for (int attempt = 1;; ++attempt) {
    fs::path path = attempt == 1 ? first : folder / nameFor(attempt);
    if (nameIfFree(temporary, path)) {
      discard.armed = false;
      forgetTemporary(temporary);
      return path;
    }
  }
}

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {
  if (std::optional<int> fd = namedDescriptor(target_)) {
    writeToDescriptor(*fd);
    return;
  }
  final_ = followLinks(target_);
  struct stat status;
  bool exists = ::stat(final_.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) failWith(target_, errno);
  if (exists && S_ISDIR(status.st_mode)) failWith(target_, EISDIR);
  int fd;
  if (exists && !S_ISREG(status.st_mode)) {
    fd = ::open(final_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) failWith(target_, errno);
  } else {
    std::string name = final_.filename().string();
    noteStrayTemporaries(folderOf(final_), name);
    std::string path = (folderOf(final_) / (temporaryPrefix(name) + "XXXXXX")).string();
    fd = makeTemporary(path);
    if (fd < 0) failWith(target_, errno);
    temporary_ = path;
    if (exists) {
      // An existing file keeps its owner where this process may give it, and its mode.
      if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
        // not this process's to give: the new file stays its own
      }
      ::fchmod(fd, status.st_mode & 07777);
    } else {
      ::fchmod(fd, newFileMode());
    }
  }
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    int error = errno;
    ::close(fd);
    discard();
    failWith(target_, error);
  }
}

// Standard output and standard error are written through the process's own
// streams, so what the program prints and what this file holds come out in
// the order they were written; another descriptor through a copy of it.
// Either way the writing shares the descriptor's offset and its appending.
void OutputFile::writeToDescriptor(int fd) {
  inPlace_ = true;
  if (!isWritableDescriptor(fd)) failWith(target_, EBADF);
  if (fd == STDOUT_FILENO || fd == STDERR_FILENO) {
    stream_ = fd == STDOUT_FILENO ? stdout : stderr;
    borrowed_ = true;
    return;
  }
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) failWith(target_, errno);
  stream_ = ::fdopen(copy, "wb");
  if (!stream_) {
    int error = errno;
    ::close(copy);
    failWith(target_, error);
  }
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::seekable() const {
  return !temporary_.empty() || (!inPlace_ && ::lseek(::fileno(stream_), 0, SEEK_CUR) >= 0);
}

void OutputFile::write(const void* data, size_t size) {
  if (size > 0 && std::fwrite(data, 1, size, stream_) != size) fail(errno);
}

void OutputFile::fail(int error) const { failWith(target_, error); }

void OutputFile::commit() {
  int error = std::fflush(stream_) != 0 ? errno : 0;
  if (std::ferror(stream_) && error == 0) error = EIO;
  int closed = borrowed_ ? 0 : std::fclose(stream_);
  stream_ = nullptr;
  if (error == 0 && closed != 0) error = errno;
  if (error == 0 && !temporary_.empty() && ::rename(temporary_.c_str(), final_.c_str()) != 0) error = errno;
  if (error != 0) {
    discard();
    failWith(target_, error);
  }
  forgetTemporary(temporary_);
  temporary_.clear();
}

void OutputFile::discard() {
  if (stream_ && !borrowed_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    forgetTemporary(temporary_);
  }
  temporary_.clear();
}

}  // namespace files
