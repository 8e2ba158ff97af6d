// quorview-screen: the screens outside the build.
//
//   quorview-screen export SCREEN.screen OUT.BIN   the cells as a .BIN for an art editor
//   quorview-screen import IN.BIN OUT.screen       a .BIN back into a screen source
//   quorview-screen preview SCREEN.screen OUT.png  a picture as the stand-in PC shows it
//
// Import keeps the comments, id and legend symbols of the OUT.screen it
// replaces; a new file takes its id from its name (menu.screen, document1.screen
// .. document5.screen, farewell.screen, banner.screen). Status 1 when the
// input is refused (the faults are named on standard error), 2 on a usage
// error, an input that goes on past the limit of the tools' inputs among them.
#include <CLI/CLI.hpp>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "content/tools/bin_format.h"
#include "content/tools/preview.h"
#include "content/tools/screen_rules.h"
#include "content/tools/text.h"
#include "files/input_file.h"
#include "files/output_file.h"

namespace fs = std::filesystem;
using namespace screens;

namespace {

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

void importBin(const fs::path& binFile, const fs::path& screenFile) {
  std::vector<Fault> faults, warnings;
  std::vector<uint8_t> image = readBin(readBytes(binFile), binFile.string(), faults, warnings);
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

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Converts QuorView's screen sources to and from .BIN and previews them as PNG."};
  app.require_subcommand(1);
  std::string in, out;
  auto command = [&](const char* name, const char* about, const char* inName, const char* outName) {
    CLI::App* sub = app.add_subcommand(name, about);
    sub->add_option(inName, in)->required();
    sub->add_option(outName, out)->required();
    return sub;
  };
  CLI::App* exporting = command("export", "Write a screen's cells as a .BIN", "SCREEN.screen", "OUT.BIN");
  CLI::App* importing = command("import", "Make a screen source from a .BIN", "IN.BIN", "OUT.screen");
  CLI::App* previewing = command("preview", "Render a screen to PNG", "SCREEN.screen", "OUT.png");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : 2;
  }
  if (files::fileIdentity(in) == files::fileIdentity(out)) {
    std::cerr << in << " and " << out << " are the same file: the output would replace the input\n";
    return 1;
  }
  try {
    if (exporting->parsed()) exportBin(in, out);
    if (importing->parsed()) importBin(in, out);
    if (previewing->parsed()) preview(in, out);
  } catch (const Refused& refusal) {
    return refusal.status;
  } catch (const std::exception& error) {
    std::cerr << "quorview-screen: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
