// Where a recording goes whose sizes are written once it is complete: the
// output itself where it can seek, else (a pipe, a device) a temporary file
// that is sent to the output whole at the end.
#pragma once

#include <cstdio>

#include "files/output_file.h"

namespace capture {

class SeekableStream {
 public:
  // Writes into `output`, which must outlive the stream; throws WriteError.
  explicit SeekableStream(files::OutputFile& output);
  ~SeekableStream();
  SeekableStream(const SeekableStream&) = delete;
  SeekableStream& operator=(const SeekableStream&) = delete;

  std::FILE* file() const { return file_; }
  // The recording is complete: a temporary file goes to the output.
  void sendToOutput();

 private:
  files::OutputFile& output_;
  std::FILE* file_;
  std::FILE* spool_ = nullptr;
};

}  // namespace capture
