// Files written whole or not at all. A regular file (or one yet to be made)
// is written under a new temporary name beside it and renamed over it only
// once complete, with the permissions it had; a symbolic link is written
// through to its target; a device or a pipe is written directly. One of this
// process's open descriptors, named as "-" (standard output), /dev/stdout,
// /dev/stderr, /dev/fd/N or /proc/self/fd/N, is written in place through the
// descriptor: where it stands, appending if it was opened to append. On a
// failure the old file stays as it was, the temporary one goes, and the
// message names the file and the system's reason: "cannot write
// shots/x.png: No space left on device".
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace files {

struct WriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What names standard output as an output.
constexpr const char* STANDARD_OUTPUT_NAME = "-";

// The descriptor of this process that `target` names, if it names one: "-"
// is standard output; a path that leads, through links, into the system's
// folder of this process's descriptors names the descriptor of that number.
std::optional<int> namedDescriptor(const std::filesystem::path& target);

// Throws WriteError if `target` could not be written as OutputFile writes it
// (a directory, a missing or unwritable folder, a loop of links), touching
// nothing.
void checkWritable(const std::filesystem::path& target);

// Throws WriteError unless `directory` is a writable directory or could be
// made as one, touching nothing.
void checkDirectoryWritable(const std::filesystem::path& directory);

// What `path` names in the end, for telling whether two paths are the same
// file: its device and inode where it exists (links followed; for a named
// descriptor, what it is open on), else its absolute path with the links of
// its folders resolved.
std::string fileIdentity(const std::filesystem::path& path);
// What this process's descriptor `fd` is open on, named as fileIdentity
// names files: where standard output or standard error goes.
std::string descriptorIdentity(int fd);

// Writes a new file in `folder` under the first of the names nameFor(1),
// nameFor(2), ... that no file has, never over one, and whole or not at
// all: `write` writes it under a temporary name, and only a complete file
// is given its name. Returns its path; throws WriteError naming the file,
// or what `write` throws.
std::filesystem::path writeNewFile(const std::filesystem::path& folder,
                                   const std::function<std::string(int attempt)>& nameFor,
                                   const std::function<void(std::FILE*, const std::filesystem::path& name)>& write);

class OutputFile {
 public:
  // Opens the temporary file, or the device or pipe; throws WriteError.
  explicit OutputFile(std::filesystem::path target);
  ~OutputFile();  // not committed: the temporary file is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() const { return stream_; }
  const std::filesystem::path& target() const { return target_; }
  // A device, a pipe or a descriptor is written in place; a descriptor (and
  // a pipe) may not seek.
  bool seekable() const;

  void write(const void* data, size_t size);  // throws WriteError
  // Throws WriteError naming the target with the reason `error` (an errno value).
  [[noreturn]] void fail(int error) const;
  // Flushes, closes and puts the file in place; throws WriteError.
  void commit();

 private:
  void writeToDescriptor(int fd);
  void discard();

  std::filesystem::path target_;     // as given, for messages
  std::filesystem::path final_;      // the links followed
  std::filesystem::path temporary_;  // empty: writing in place
  std::FILE* stream_ = nullptr;
  bool inPlace_ = false;             // through one of this process's descriptors
  bool borrowed_ = false;            // the process's own stdout or stderr, never closed here
};

}  // namespace files
