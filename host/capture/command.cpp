#include "host/capture/command.h"

#include <CLI/CLI.hpp>
#include <quorview_version.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "files/excerpt.h"
#include "files/output_file.h"
#include "files/temporaries.h"
#include "host/capture/machine_profile.h"
#include "host/capture/numbers.h"
#include "host/capture/progress_line.h"
#include "host/capture/usage_error.h"

namespace capture {
namespace {

constexpr const char* NAME = "quorview-capture";

constexpr const char* DESCRIPTION =
    "Runs QuorView headless on the stand-in PC, as fast as the host can go, and writes what the\n"
    "machine did: a trace of every frame, PNG pictures, a WebP or MP4 recording. Standard output\n"
    "is the program's own, byte for byte.\n";

// Each heading of the sections below the options, a line of its own ending in
// a colon, becomes a section of the manual page, which is made from this text.
constexpr const char* FOOTER = R"(Arguments after "--" are typed after QUORVIEW on the DOS command line.

Key scripts:
  One command a line; '#' starts a comment.
    wait N          let N frames pass
    press KEY       the key's make code(s)
    release KEY     its break code(s)
    tap KEY         press, wait 2, release: takes two frames of the script
  Events of a frame are delivered at the start of that frame, in order; frame 0
  is the frame in which the program starts. Keys: Esc Enter Space Tab Backspace
  Up Down Left Right Home End PgUp PgDn Insert Delete (the cursor block),
  KpUp KpDown KpLeft KpRight KpHome KpEnd KpPgUp KpPgDn KpInsert KpDelete Kp5
  KpMinus KpPlus KpMultiply KpDivide KpEnter (the keypad, NumLock off),
  LShift RShift LCtrl LAlt, F1..F12, A..Z, 0..9.

Trace:
  JSON Lines, one object per frame, then one closing object.
    {"frame":0, "map":"B800", "start":0, "rowScan":0, "pan":8,
     "cursor":[19,0,13,14], "dac":[[r,g,b], ...64 entries],
     "writes":[[line,entry,r,g,b], ...]}
  start, rowScan, pan, map: what the frame was scanned out with. dac: entries
  0..63 at the frame's first displayed line, in frame 0 and wherever they differ
  from the frame before. writes: DAC entries changed while the frame was
  displayed; line is the first displayed line (1..399) that shows the new value.
  cursor: row, column, and the raw cursor start and end registers (CRTC 0Ah,
  0Bh; bit 5 of the start register: no cursor). With --trace-text, "rows": the
  25 displayed text rows from the start address, as UTF-8.
  Closing object: {"end":"exit","status":N} when the program ended (the recorder
  runs on to the end of the next whole frame, so the last frame shows the screen
  it left); {"end":"frames"} when the frame limit stopped it; {"end":"idle"} when
  the script is done and the program waits on input with nothing left to change
  (in the menu's key read, or a document at rest).

Machine:
  A comma-separated list of key=value pairs:
    dcc=HH|none     display code in BL from INT 10h AX=1A00h (default 08);
                    none: the service is missing
    dosax=HHHH      AX from DOS get version (default 1606: DOS 6.22)
    desqview=0|1    1: the DesqView date check answers (default 0)
    int2f=set|null  null: the INT 2Fh vector is 0000:0000 (default set)
    winax=HHHH      AX from INT 2Fh AX=1600h (default 1600)

Recordings:
  --record takes the format from the file's extension:
    .webp  an animated lossless WebP, every dot as shown
    .mp4   H.264 video in MP4, 1440x800 shown at 4:3, for where a WebP does
           not play
  A name without an extension (a pipe, a device, '-') gets a WebP; any other
  extension is refused.

Outputs:
  Written whole or not at all: under a temporary name beside the file, put in
  place once complete with the permissions of the file replaced; a link is
  written through, a device or a pipe directly. Standard output or error named
  as an output ('-', /dev/stdout, /dev/fd/N) is written in place, in order with
  what the program prints there.

Exit status:
  The program's (0 when stopped by the frame limit or when idle); 2 when the
  command is refused (a bad option, a bad key script line, an output that
  cannot be written, two outputs or an output and the key script that are one
  file: nothing runs and no file is touched then), or when writing an output or
  the standard output fails.)";

// Each option's text as given; an option left out stays nullopt.
struct Values {
  std::optional<std::string> keys, trace, png, at, record, from, to, frames, machine;
  bool traceText = false;
};

CLI::Option* addText(CLI::App& app, const std::string& name, std::optional<std::string>& value,
                     const std::string& typeName, const std::string& description) {
  return app
      .add_option_function<std::string>(
          name,
          [&value, name](const std::string& text) {
            if (text.empty()) throw CLI::ValidationError(name, "needs a value");
            value = text;
          },
          description)
      ->type_name(typeName);
}

// The usage line first, then the description; each option as "-h, --help"
// or "--keys FILE", what it needs said in its description.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_description(const CLI::App*) const override { return ""; }
  std::string make_usage(const CLI::App* app, std::string name) const override {
    return "Usage: " + name + " [OPTIONS] [-- ARGUMENTS...]\n" + app->get_description();
  }
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string name = CLI::Formatter::make_option_name(option, positional);
    for (size_t comma = name.find(','); comma != std::string::npos; comma = name.find(',', comma + 2)) {
      name.insert(comma + 1, " ");
    }
    return name;
  }
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_type_name().empty() ? "" : " " + option->get_type_name();
  }
};

CLI::App& describe(CLI::App& app, Values& v) {
  app.description(DESCRIPTION);
  app.footer(FOOTER);
  auto formatter = std::make_shared<HelpFormatter>();
  formatter->column_width(24);
  app.formatter(formatter);
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", versionText(), "print the version and exit");
  addText(app, "--keys", v.keys, "FILE", "key script to run ('-': standard input);\nwithout one no key is pressed");
  auto* trace = addText(app, "--trace", v.trace, "FILE", "write the trace of every frame (JSON Lines)");
  app.add_flag("--trace-text", v.traceText, "add each frame's 25 text rows to the trace (with --trace)")->needs(trace);
  auto* png = addText(app, "--png", v.png, "DIR", "write PNG pictures DIR/frame-NNNNNN.png (720x400)");
  addText(app, "--at", v.at, "LIST", "frames for --png: numbers and ranges, e.g. 0,5,10-20;\ndefault: the last frame")
      ->needs(png);
  auto* record = addText(app, "--record", v.record, "FILE",
                         "write a recording of frames --from..--to at the display's\n"
                         "70.087 Hz: FILE.webp an animated WebP, FILE.mp4 H.264 video");
  addText(app, "--from", v.from, "N", "first frame of --record (default 0)")->needs(record);
  addText(app, "--to", v.to, "N", "last frame of --record (default: the last frame)")->needs(record);
  addText(app, "--frames", v.frames, "N", "stop after N frames (default 100000, about 24 minutes)");
  addText(app, "--machine", v.machine, "LIST",
          "how the stand-in BIOS and DOS answer the environment checks\n(see Machine below)");
  return app;
}

uint64_t parseFrameNumber(const std::string& option, const std::string& text) {
  auto value = parseCount(text);
  if (!value) throw UsageError(option + ": " + files::excerpt(text) + " is not a frame number");
  return *value;
}

Options optionsFrom(const Values& v) {
  Options options;
  if (v.keys) {
    options.keys = loadKeyScript(*v.keys);
    if (*v.keys != "-") options.keysFile = *v.keys;
  }
  options.trace = v.trace;
  options.traceText = v.traceText;
  options.pngDirectory = v.png;
  if (v.at) options.pngFrames = parseFrameList(*v.at);
  options.recording = v.record;
  if (v.from) options.recordFrom = parseFrameNumber("--from", *v.from);
  if (v.to) options.recordTo = parseFrameNumber("--to", *v.to);
  if (options.recordTo && *options.recordTo < options.recordFrom) {
    throw UsageError("--to " + *v.to + " comes before --from " + std::to_string(options.recordFrom));
  }
  if (v.frames) {
    options.frameLimit = parseFrameNumber("--frames", *v.frames);
    if (options.frameLimit == 0) throw UsageError("--frames: at least one frame must run");
  }
  if (v.machine) {
    std::string error;
    auto profile = pc::parseMachineProfile(*v.machine, &error);
    if (!profile) throw UsageError("--machine: " + error);
    options.profile = *profile;
  }
  return options;
}

// A message may quote what the user typed: no control byte reaches the
// terminal raw.
void report(const std::string& message) {
  std::string shown;
  for (char c : message) {
    if ((uint8_t(c) < 0x20 && c != '\n') || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(uint8_t(c)));
      shown += escaped;
    } else {
      shown += c;
    }
  }
  std::fprintf(stderr, "%s: %s\n", NAME, shown.c_str());
}

// The program's standard output is this process's: a write that failed
// (a full disk, a closed pipe) fails the command.
void checkStandardOutput(int firstError) {
  int flushed = std::fflush(stdout) == 0 ? 0 : errno;
  if (firstError == 0 && flushed == 0 && !std::ferror(stdout)) return;
  int error = firstError ? firstError : flushed ? flushed : EIO;
  throw std::runtime_error(std::string("cannot write the standard output: ") + std::strerror(error));
}

// A key script that runs past the default frame limit is cut there, which
// nothing else would tell: the run seems to end by itself.
void warnOfScriptPastTheLimit(const Options& options, const RunResult& result) {
  if (result.end.kind != RunEnd::Kind::Frames || options.frameLimit != DEFAULT_FRAME_LIMIT ||
      options.keys.length <= result.frames) {
    return;
  }
  report("--keys: the key script runs to frame " + std::to_string(options.keys.length) +
         ", past the limit of " + std::to_string(DEFAULT_FRAME_LIMIT) + " frames; the run stopped after frame " + std::to_string(result.frames - 1) +
         " (--frames N runs longer)");
}

}  // namespace

Command parseCommand(const std::vector<std::string>& arguments) {
  auto separator = std::find(arguments.begin(), arguments.end(), "--");
  std::vector<const char*> ours = {NAME};
  for (auto a = arguments.begin(); a != separator; ++a) ours.push_back(a->c_str());

  CLI::App app{"", NAME};
  Values values;
  describe(app, values);
  Command command;
  try {
    app.parse(int(ours.size()), ours.data());
  } catch (const CLI::CallForHelp&) {
    command.help = true;
    return command;
  } catch (const CLI::CallForVersion&) {
    command.version = true;
    return command;
  } catch (const CLI::ParseError& error) {
    throw UsageError(error.what());
  }
  command.options = optionsFrom(values);
  if (separator != arguments.end()) command.options.programArguments.assign(separator + 1, arguments.end());
  return command;
}

std::string versionText() {
  return QUORVIEW_VERSION_TEXT("quorview-capture");
}

std::string helpText() {
  CLI::App app{"", NAME};
  Values values;
  return describe(app, values).help();
}

namespace {

// Progress goes to a person watching standard error: never into a file or a
// pipe, nor into the terminal an output is written to, where it would land
// among the output's bytes.
bool showsProgress(const Options& options) {
  if (!::isatty(STDERR_FILENO)) return false;
  std::string terminal = files::descriptorIdentity(STDERR_FILENO);
  for (const auto& output : {options.trace, options.recording})
    if (output && files::fileIdentity(*output) == terminal) return false;
  return true;
}

int parseRunAndReport(const std::vector<std::string>& arguments, const ProgramEntry& entry) {
  try {
    Command command = parseCommand(arguments);
    if (command.help || command.version) {
      bool written = std::fputs((command.help ? helpText() : versionText()).c_str(), stdout) != EOF;
      checkStandardOutput(written ? 0 : errno);
      return 0;
    }
    Options& options = command.options;
    std::optional<ProgressLine> progress;
    if (showsProgress(options)) {
      progress.emplace(stderr);
      options.progress = [&progress](const Progress& p) { progress->update(p); };
    }
    RunResult result = record(options, [&](pc::Machine& machine) { return entry(machine, options.programArguments); });
    progress.reset();
    for (const std::string& warning : result.warnings) report(warning);
    warnOfScriptPastTheLimit(options, result);
    checkStandardOutput(result.outputError);
    return result.exitStatus();
  } catch (const UsageError& error) {
    report(std::string(error.what()) + "\n(" + NAME + " --help lists the options)");
  } catch (const std::runtime_error& error) {
    report(error.what());
  }
  return USAGE_ERROR_STATUS;
}

}  // namespace

int runCommand(const std::vector<std::string>& arguments, const ProgramEntry& entry) {
  // A write into a closed pipe fails as any other write does, named and with
  // status 2, rather than ending the process unannounced.
  std::signal(SIGPIPE, SIG_IGN);
  files::removeTemporariesOnSignals();
  int status = parseRunAndReport(arguments, entry);
  if (std::string notice = files::strayTemporariesNotice(); !notice.empty()) report(notice);
  return status;
}

}  // namespace capture
