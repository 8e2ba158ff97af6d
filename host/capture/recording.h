// A recording of consecutive frames of the stand-in PC, written as the run
// goes: the recorder hands it each frame's picture in turn, and it keeps its
// memory the same however long it runs. Its format follows the file's
// extension.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "files/output_file.h"
#include "machine/machine.h"

namespace capture {

class Recording {
 public:
  virtual ~Recording() = default;
  virtual void add(const pc::Picture& picture) = 0;  // the next frame; throws std::runtime_error
  virtual uint64_t frames() const = 0;
  virtual uint64_t bytesWritten() const = 0;  // of the file so far
  // Writes what is held and completes the file (not committed); throws
  // std::runtime_error.
  virtual void finish() = 0;
};

enum class RecordingFormat { Webp, Mp4 };

// The format a file's extension names, in any case; a name without one (a
// pipe, a device: /dev/fd/63) is a WebP, as it always was. Nothing for an
// extension of another format.
std::optional<RecordingFormat> recordingFormat(const std::filesystem::path& file);

// The extensions --record knows, for a message: ".webp (an animated WebP) or
// .mp4 (H.264 video)".
std::string recordingChoices();

// A recording at the display's own rate into `output`, which must outlive it.
std::unique_ptr<Recording> openRecording(RecordingFormat format, files::OutputFile& output);

}  // namespace capture
