#include "host/capture/recording.h"

#include <algorithm>
#include <cctype>

#include "host/capture/mp4.h"
#include "host/capture/webp.h"
#include "machine/hardware.h"

namespace capture {

std::optional<RecordingFormat> recordingFormat(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (extension.empty() || extension == ".webp") return RecordingFormat::Webp;
  if (extension == ".mp4") return RecordingFormat::Mp4;
  return std::nullopt;
}

std::string recordingChoices() { return ".webp (an animated WebP) or .mp4 (H.264 video)"; }

std::unique_ptr<Recording> openRecording(RecordingFormat format, files::OutputFile& output) {
  if (format == RecordingFormat::Mp4) return std::make_unique<Mp4Recording>(output);
  return std::make_unique<WebpRecording>(output, hw::FRAMES_PER_SECOND);
}

}  // namespace capture
