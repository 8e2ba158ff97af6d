#include "host/capture/recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "files/output_file.h"
#include "host/capture/usage_error.h"
#include "host/capture/recording.h"
#include "host/pump/pump.h"
#include "png/png_file.h"

namespace capture {
namespace {

bool isPictureName(const std::filesystem::path& name) {
  std::string text = name.filename().string();
  return text.size() > 10 && text.starts_with("frame-") && text.ends_with(".png") &&
         text.find_first_not_of("0123456789", 6) == text.size() - 4;
}

struct Named {
  std::string what;
  std::filesystem::path path;
};

// A picture already in the --png folder under the name of a frame the run
// will write may be a link to another output or to the key script: it would
// be written over, or written over by it.
void checkPictureLinks(const Options& options, const std::vector<Named>& others) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(*options.pngDirectory, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::filesystem::path& picture = entry->path();
    if (!isPictureName(picture) || !entry->is_symlink(error)) continue;
    uint64_t frame = std::stoull(picture.filename().string().substr(6));
    if (options.pngFrames && !options.pngFrames->contains(frame)) continue;
    std::string identity = files::fileIdentity(picture);
    for (const Named& other : others) {
      if (other.what != "--png" && files::fileIdentity(other.path) == identity) {
        throw UsageError("--png " + options.pngDirectory->string() + ": " + picture.string() + " and " + other.what +
                         " " + other.path.string() + " are the same file");
      }
    }
  }
}

// An output put in place over the file standard output or standard error
// was sent to (`--trace log.txt > log.txt`) would take the place of what is
// written there: the program's own output, or what this tool says.
void checkStandardStreams(const std::vector<Named>& outputs) {
  const struct {
    int fd;
    const char* name;
    const char* instead;
  } streams[] = {{STDOUT_FILENO, "standard output", " (name it - to write both there, in order)"},
                 {STDERR_FILENO, "standard error", ""}};
  for (const auto& stream : streams) {
    struct stat status;
    if (::fstat(stream.fd, &status) != 0 || !S_ISREG(status.st_mode)) continue;
    std::string identity = files::descriptorIdentity(stream.fd);
    for (const Named& output : outputs) {
      if (!files::namedDescriptor(output.path) && files::fileIdentity(output.path) == identity) {
        throw UsageError(output.what + " " + output.path.string() + " is the file " + stream.name +
                         " goes to, and would take the place of what is written there" + stream.instead);
      }
    }
  }
}

// Every output is checked before anything is written: each can be written,
// none is another output or an input, and no file lies where a picture goes.
void checkOutputs(const Options& options) {
  std::vector<Named> outputs;
  if (options.trace) outputs.push_back({"--trace", *options.trace});
  if (options.recording) {
    if (!recordingFormat(*options.recording)) {
      throw UsageError("--record " + options.recording->string() + ": the format follows the file's extension: " +
                       recordingChoices());
    }
    outputs.push_back({"--record", *options.recording});
  }
  std::vector<Named> others = outputs;
  if (options.keysFile) others.push_back({"--keys", *options.keysFile});
  if (options.pngDirectory) others.push_back({"--png", *options.pngDirectory});
  for (size_t i = 0; i < outputs.size(); ++i) {
    std::string identity = files::fileIdentity(outputs[i].path);
    for (size_t j = 0; j < others.size(); ++j) {
      if (j != i && files::fileIdentity(others[j].path) == identity) {
        throw UsageError(outputs[i].what + " " + outputs[i].path.string() + " and " + others[j].what + " " +
                         others[j].path.string() + " are the same file");
      }
    }
    if (options.pngDirectory && isPictureName(outputs[i].path) &&
        files::fileIdentity(outputs[i].path.parent_path().empty() ? "." : outputs[i].path.parent_path()) ==
            files::fileIdentity(*options.pngDirectory)) {
      throw UsageError(outputs[i].what + " " + outputs[i].path.string() + " is where --png " +
                       options.pngDirectory->string() + " puts a picture");
    }
  }
  if (options.pngDirectory) checkPictureLinks(options, others);
  checkStandardStreams(outputs);
  try {
    for (const Named& output : outputs) files::checkWritable(output.path);
    if (options.pngDirectory) files::checkDirectoryWritable(*options.pngDirectory);
  } catch (const files::WriteError& error) {
    throw UsageError(error.what());
  }
}

std::unique_ptr<files::OutputFile> openOutput(const std::filesystem::path& path) {
  try {
    return std::make_unique<files::OutputFile>(path);
  } catch (const files::WriteError& error) {
    throw UsageError(error.what());
  }
}

void preparePngDirectory(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error || !std::filesystem::is_directory(directory)) {
    throw UsageError("cannot make the directory " + directory.string() +
                     (error ? ": " + error.message() : ": it is not a directory"));
  }
}

std::filesystem::path pngPath(const std::filesystem::path& directory, uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(frame));
  return directory / name;
}

// Writes to one of this process's streams; *error keeps the reason of the
// first write that failed.
std::function<void(char)> processStream(std::FILE* stream, int* error) {
  return [stream, error](char c) {
    if (std::putc(c, stream) == EOF && *error == 0) *error = errno ? errno : EIO;
  };
}

// One run's outputs: what each finished frame becomes.
class CaptureRun final : public pump::Host {
 public:
  explicit CaptureRun(const Options& options) : options_(options) {
    if (options.trace) trace_ = openOutput(*options.trace);
    if (options.recording) {
      recording_ = openOutput(*options.recording);
      animation_ = openRecording(*recordingFormat(*options.recording), *recording_);
    }
    if (options.pngDirectory) preparePngDirectory(*options.pngDirectory);
  }

  void attach(const pc::Machine& machine) { machine_ = &machine; }

  void frameEnded(const pc::FrameRecord& record) override {
    try {
      writeFrame(record);
    } catch (const std::exception& error) {
      failure_ = error.what();
      throw pc::HostStop{};
    }
    frames_ = record.number + 1;
    if (options_.progress) options_.progress({frames_, bytesWritten()});
  }

  RunResult finish(const RunEnd& end) {
    if (failure_) throw std::runtime_error(*failure_);
    RunResult result{end, frames_, {}};
    finishPictures(result);
    finishRecording(result);
    if (trace_) {
      std::string closing = closingLine(end);
      trace_->write(closing.data(), closing.size());
      trace_->commit();
    }
    return result;
  }

 private:
  void writeFrame(const pc::FrameRecord& record) {
    if (trace_) {
      std::string line = formatter_.frameLine(record, options_.traceText);
      trace_->write(line.data(), line.size());
      traceBytes_ += line.size();
    }
    if (!options_.pngDirectory && !animation_) return;
    const pc::Picture& picture = record.picture ? *record.picture : machine_->picture();
    if (options_.pngDirectory) {
      if (!options_.pngFrames) {
        lastPicture_ = &picture;  // the machine's own, left as it is once the run stops
      } else if (options_.pngFrames->contains(record.number)) {
        writePicture(pngPath(*options_.pngDirectory, record.number), picture);
      }
    }
    if (animation_ && record.number >= options_.recordFrom &&
        (!options_.recordTo || record.number <= *options_.recordTo)) {
      animation_->add(picture);
    }
  }

  void writePicture(const std::filesystem::path& path, const pc::Picture& picture) {
    pngfile::write(path, picture);
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    if (!error) pictureBytes_ += size;
  }

  uint64_t bytesWritten() const {
    return traceBytes_ + pictureBytes_ + (animation_ ? animation_->bytesWritten() : 0);
  }

  std::string endedAfter() const { return "the run ended after frame " + std::to_string(frames_ - 1); }

  void finishPictures(RunResult& result) {
    if (!options_.pngDirectory) return;
    if (!options_.pngFrames) {
      if (lastPicture_) writePicture(pngPath(*options_.pngDirectory, frames_ - 1), *lastPicture_);
    } else if (options_.pngFrames->highest() >= frames_) {
      result.warnings.push_back("--at: " + endedAfter() + "; later frames were not written");
    }
  }

  void finishRecording(RunResult& result) {
    if (!animation_) return;
    if (animation_->frames() == 0) {
      animation_.reset();
      recording_.reset();
      result.warnings.push_back("--record: " + endedAfter() + ", before --from " +
                                std::to_string(options_.recordFrom) + "; nothing was recorded and " +
                                options_.recording->string() + " was not written");
      return;
    }
    if (options_.recordTo && *options_.recordTo >= frames_) {
      result.warnings.push_back("--to: " + endedAfter() + "; the recording stops there");
    }
    animation_->finish();
    animation_.reset();
    recording_->commit();
  }

  const Options& options_;
  const pc::Machine* machine_ = nullptr;
  std::unique_ptr<files::OutputFile> trace_;
  TraceFormatter formatter_;
  std::unique_ptr<files::OutputFile> recording_;
  std::unique_ptr<Recording> animation_;
  const pc::Picture* lastPicture_ = nullptr;
  uint64_t traceBytes_ = 0, pictureBytes_ = 0;
  uint64_t frames_ = 0;
  std::optional<std::string> failure_;
};

RunEnd::Kind stopKind(std::optional<pump::Stop> stop) {
  return stop == pump::Stop::Idle ? RunEnd::Kind::Idle : RunEnd::Kind::Frames;
}

}  // namespace

RunResult record(const Options& options, const Program& program) {
  checkOutputs(options);
  pc::Machine machine(options.profile);
  CaptureRun run(options);
  run.attach(machine);
  pump::Pump pump(run, {.pictures = options.pngDirectory || options.recording ? pump::Pictures::Always
                                                                              : pump::Pictures::None,
                        .script = {options.keys.events, options.keys.length},
                        .frameLimit = options.frameLimit,
                        .endWhenIdle = true});
  pump.attach(&machine);
  int outputError = 0, errorOutputError = 0;
  machine.setStandardOutput(options.standardOutput ? options.standardOutput : processStream(stdout, &outputError));
  machine.setStandardError(options.standardError ? options.standardError : processStream(stderr, &errorOutputError));
  std::optional<int> status = pump.run(program, options.programArguments);
  if (status) {
    // Show the screen the program left: the rest of this frame and one more.
    pump.programEnded();
    pump.runToEndOfNextFrame();
  }
  pump.attach(nullptr);
  RunResult result = run.finish(status ? RunEnd{RunEnd::Kind::Exit, *status} : RunEnd{stopKind(pump.stopped())});
  result.outputError = outputError;
  return result;
}

}  // namespace capture
