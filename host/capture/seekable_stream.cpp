#include "host/capture/seekable_stream.h"

#include <cerrno>

namespace capture {

SeekableStream::SeekableStream(files::OutputFile& output) : output_(output), file_(output.stream()) {
  if (output.seekable()) return;
  spool_ = std::tmpfile();
  if (!spool_) output.fail(errno);
  file_ = spool_;
}

SeekableStream::~SeekableStream() {
  if (spool_) std::fclose(spool_);
}

void SeekableStream::sendToOutput() {
  if (!spool_) return;
  if (std::fflush(spool_) != 0) output_.fail(errno);
  std::rewind(spool_);
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, spool_)) > 0;) output_.write(buffer, got);
  if (std::ferror(spool_)) output_.fail(errno);
}

}  // namespace capture
