// quorview-screen: the screens outside the build, exported to .BIN for
// text-mode art editors, imported back and previewed as PNG (HELP below says
// how; its manual page is made from HELP).
#include <CLI/CLI.hpp>
#include <quorview_version.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "content/tools/ansi_format.h"
#include "content/tools/bin_format.h"
#include "content/tools/xbin_format.h"
#include "content/tools/preview.h"
#include "content/tools/screen_rules.h"
#include "content/tools/text.h"
#include "files/input_file.h"
#include "files/output_file.h"
#include "files/temporaries.h"

namespace fs = std::filesystem;
using namespace screens;

namespace {

constexpr const char* NAME = "quorview-screen";

// Each heading below the usage, a line of its own ending in a colon, becomes
// a section of the manual page, which is made from this text.
constexpr const char* HELP = R"(Usage: quorview-screen export SCREEN.screen OUT.BIN
  or:  quorview-screen import IN.BIN OUT.screen
  or:  quorview-screen preview SCREEN.screen OUT.png
Takes QuorView's screens, the text files of content/screens/, to text-mode art
editors and back, and renders them.

Commands:
  export SCREEN.screen OUT.BIN   write the screen's cells as a .BIN, 160 bytes a row
  import IN.BIN OUT.screen       make a screen source from a .BIN, an .ANS (ANSI art)
                                 or an .XB (XBin), by the extension of IN (none: a
                                 .BIN); the comments, id and legend symbols of the
                                 OUT.screen it replaces are kept, and a new file
                                 takes its id from its name (menu.screen,
                                 document1.screen .. document5.screen,
                                 farewell.screen, banner.screen)
  preview SCREEN.screen OUT.png  render the screen as the stand-in PC shows it, 720
                                 pixels wide, 16 lines to a row and 25 rows at least

Options:
  -h, --help                     print this help and exit
  --version                      print the version and exit

Exit status:
  0  the output is written
  1  the input is refused: its faults are named on standard error
  2  the command is not understood, or an input goes on past any screen's
     size (a device, an endless pipe)
)";

constexpr int REFUSED_STATUS = 1, USAGE_STATUS = 2;

struct Refused {  // the faults have been shown
  int status = REFUSED_STATUS;
};

void showFaults(const std::vector<Fault>& faults, const char* kind = "") {
  for (const Fault& fault : faults) std::cerr << kind << fault.text() << "\n";
}

[[noreturn]] void refuseUnreadable(const fs::path& file, int error) {
  std::cerr << file.string() << ": cannot be read: " << std::strerror(error) << "\n";
  throw Refused{};
}

// The whole of an input. One that goes on past the limit is not what the tool
// is meant to be given (a device, an endless pipe): a usage error.
std::string readInput(const fs::path& file) {
  files::Input input = files::readInput(file, INPUT_LIMIT);
  if (input.tooLong) {
    std::cerr << file.string() << ": " << inputTooLong() << "\n";
    throw Refused{USAGE_STATUS};
  }
  if (input.error) refuseUnreadable(file, input.error);
  return std::move(input.bytes);
}

std::vector<uint8_t> readBytes(const fs::path& file) {
  std::string contents = readInput(file);
  return std::vector<uint8_t>(contents.begin(), contents.end());
}

// Whole or not at all: a failure leaves the old file as it was.
void writeBytes(const fs::path& file, const void* data, size_t size) {
  try {
    files::OutputFile out(file);
    out.write(data, size);
    out.commit();
  } catch (const files::WriteError& error) {
    std::cerr << error.what() << "\n";
    throw Refused{};
  }
}

ScreenSource readScreen(const fs::path& file) {
  std::vector<Fault> faults;
  ScreenSource screen = parseScreen(readInput(file), file.string(), faults);
  showFaults(faults);
  if (!faults.empty()) throw Refused{};
  return screen;
}

// What the screen source being replaced leaves to the new one. Only a
// regular file can be one: a device or a pipe is written, never read.
ScreenSource previousSource(const fs::path& file) {
  ScreenSource previous;
  std::vector<Fault> ignored;
  std::error_code error;
  fs::file_status status = fs::status(file, error);
  if (!fs::status_known(status)) {
    std::cerr << file.string() << ": " << error.message() << "\n";
    throw Refused{};
  }
  if (fs::is_regular_file(status)) {
    if (std::optional<std::string> text = readTextFile(file, file.string(), ignored)) {
      previous = parseScreen(*text, file.string(), ignored);
    }
  }
  previous.path = file.string();
  for (int id = 0; id < SCREEN_COUNT && previous.id < 0; ++id) {
    if (file.filename() == screenFileName(id)) previous.id = id;
  }
  if (previous.id < 0) {
    std::cerr << file.string() << ": cannot tell which screen this is: name it after the screen (";
    for (int id = 0; id < SCREEN_COUNT; ++id) std::cerr << (id ? ", " : "") << screenFileName(id);
    std::cerr << ") or import over an existing screen source\n";
    throw Refused{};
  }
  return previous;
}

void exportBin(const fs::path& screenFile, const fs::path& binFile) {
  ScreenSource screen = readScreen(screenFile);
  writeBytes(binFile, screen.image.data(), screen.image.size());
}

using ArtReader = std::vector<uint8_t> (*)(const std::vector<uint8_t>&, const std::string&, std::vector<Fault>&,
                                            std::vector<Fault>&);

// The reader for what an art editor saved, by the file's extension in any
// case; a name without one is a .BIN, as it always was.
ArtReader artReader(const fs::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (extension.empty() || extension == ".bin") return readBin;
  if (extension == ".ans") return readAnsi;
  if (extension == ".xb") return readXbin;
  std::cerr << file.string() << ": the format follows the file's extension: .bin (binary text), .ans (ANSI art) "
               "or .xb (XBin)\n";
  throw Refused{};
}

void importArt(const fs::path& artFile, const fs::path& screenFile) {
  std::vector<Fault> faults, warnings;
  ArtReader read = artReader(artFile);
  std::vector<uint8_t> image = read(readBytes(artFile), artFile.string(), faults, warnings);
  showFaults(warnings, "warning: ");
  ScreenSource previous = faults.empty() ? previousSource(screenFile) : ScreenSource{};
  ScreenSource screen = faults.empty() ? screenFromImage(image, previous, faults) : ScreenSource{};
  showFaults(faults);
  if (!faults.empty()) throw Refused{};
  std::string text = formatScreen(screen);
  writeBytes(screenFile, text.data(), text.size());
  // The build will hold the screen to the program's rules; say so now.
  std::vector<Fault> refusals;
  checkScreen(screen, 0, refusals);
  showFaults(refusals, "warning: ");
}

void preview(const fs::path& screenFile, const fs::path& pngFile) {
  ScreenSource screen = readScreen(screenFile);
  if (screen.image.size() > TEXT_WINDOW_BYTES) {
    std::cerr << screenFile.string() << ": the screen is larger than the 65,536 bytes of the text window\n";
    throw Refused{};
  }
  try {
    writePng(pngFile, renderScreen(screen.image, screen.id == SCREEN_MENU));
  } catch (const std::runtime_error& error) {
    std::cerr << error.what() << "\n";
    throw Refused{};
  }
}

// A write to standard output that failed (a full disk, a closed pipe) fails
// the command.
bool standardOutputWritten() {
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return true;
  std::cerr << NAME << ": cannot write the standard output: " << std::strerror(errno ? errno : EIO) << "\n";
  return false;
}

int run(int argc, char** argv) {
  CLI::App app{"", NAME};
  app.set_help_flag();
  app.require_subcommand(1);
  bool help = false, version = false;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  std::string in, out;
  auto command = [&](const char* name, const char* inName, const char* outName) {
    CLI::App* sub = app.add_subcommand(name);
    sub->add_option(inName, in)->required();
    sub->add_option(outName, out)->required();
    sub->set_help_flag();
    sub->add_flag("-h,--help", help);
    return sub;
  };
  CLI::App* exporting = command("export", "SCREEN.screen", "OUT.BIN");
  CLI::App* importing = command("import", "IN.BIN", "OUT.screen");
  CLI::App* previewing = command("preview", "SCREEN.screen", "OUT.png");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (!help && !version) {
      std::string fault = error.what();
      if (app.get_subcommands().empty()) {
        fault = argc == 1 ? "no command"
                          : "\"" + std::string(argv[1]) + "\" is not " + (argv[1][0] == '-' ? "an option" : "a command");
        fault += ": the commands are export, import and preview";
      }
      std::cerr << NAME << ": " << fault << "\n(" << NAME << " --help says how to use them)\n";
      return USAGE_STATUS;
    }
  }
  if (help || version) {
    std::cout << (help ? HELP : QUORVIEW_VERSION_TEXT("quorview-screen"));
    return standardOutputWritten() ? 0 : REFUSED_STATUS;
  }
  if (files::fileIdentity(in) == files::fileIdentity(out)) {
    std::cerr << in << " and " << out << " are the same file: the output would replace the input\n";
    return REFUSED_STATUS;
  }
  try {
    if (exporting->parsed()) exportBin(in, out);
    if (importing->parsed()) importArt(in, out);
    if (previewing->parsed()) preview(in, out);
  } catch (const Refused& refusal) {
    return refusal.status;
  } catch (const std::exception& error) {
    std::cerr << "quorview-screen: " << error.what() << "\n";
    return REFUSED_STATUS;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write into a closed pipe fails as any other write does, with its reason.
  std::signal(SIGPIPE, SIG_IGN);
  files::removeTemporariesOnSignals();
  int status = run(argc, argv);
  if (std::string notice = files::strayTemporariesNotice(); !notice.empty()) {
    std::cerr << NAME << ": " << notice << "\n";
  }
  return status;
}
