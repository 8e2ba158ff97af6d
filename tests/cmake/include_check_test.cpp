// The check that each folder includes only from the folders it links, run on
// files written for each case against the folders and links of this build.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Checked {
  bool passed;
  std::string report;
};

using Lines = std::vector<std::string>;

// Writes `folder`/probe.cpp holding `lines` into a scratch tree, and beside it
// `folder`/probe.h holding `headerLines`, and checks the folder's source
// probe.cpp (with the header, if it includes it) as a file of `folder`.
Checked checkFile(const std::string& folder, const Lines& lines, const Lines& headerLines = {}) {
  std::string scratch = (std::filesystem::temp_directory_path() / "quorview-include-check-XXXXXX").string();
  if (!mkdtemp(scratch.data())) throw std::runtime_error("no scratch directory");
  std::filesystem::path root = scratch;
  std::filesystem::create_directories(root / folder);
  for (const auto& [name, text] : {std::pair{"probe.cpp", lines}, std::pair{"probe.h", headerLines}}) {
    std::ofstream file(root / folder / name);
    for (const std::string& line : text) file << line << "\n";
  }

  std::string command = "'" CMAKE_PROGRAM "' -DARROWS='" FOLDER_ARROWS "' -DFOLDER='" + folder + "' -DROOT='" +
                        root.string() + "' -DFILES='" + folder + "/probe.cpp' -P '" INCLUDE_CHECK "' 2>&1";
  Checked checked{false, ""};
  FILE* output = popen(command.c_str(), "r");
  char buffer[4096];
  for (size_t read; (read = fread(buffer, 1, sizeof buffer, output)) > 0;) checked.report.append(buffer, read);
  checked.passed = pclose(output) == 0;
  std::filesystem::remove_all(root);
  return checked;
}

struct Case {
  const char* what;
  std::string folder;
  Lines lines;
  Lines headerLines;
  std::string named;  // what the report says of a file that must fail
};

void expectEachFailsNamingTheInclude(std::span<const Case> cases) {
  for (const Case& c : cases) {
    Checked checked = checkFile(c.folder, c.lines, c.headerLines);
    EXPECT_FALSE(checked.passed) << c.what;
    EXPECT_NE(checked.report.find(c.named), std::string::npos) << c.what << ":\n" << checked.report;
  }
}

TEST(IncludeCheck, FailsAFileIncludingAHeaderOfAFolderItDoesNotLinkAndNamesTheInclude) {
  const Case cases[] = {
      {"the menu reaching up into the main sequence", "menu",
       {"#include \"menu/menu.h\"", "#include \"flow/main_sequence.h\""}, {},
       "menu/probe.cpp includes \"flow/main_sequence.h\""},
      {"the display reaching up into the menu", "display", {"#include \"menu/menu.h\""}, {},
       "display/probe.cpp includes \"menu/menu.h\""},
      {"the viewer reaching across to the menu", "viewer", {"#include \"menu/menu.h\""}, {},
       "viewer/probe.cpp includes \"menu/menu.h\""},
      {"the machine reaching up into the display", "machine", {"#include \"display/access.h\""}, {},
       "machine/probe.cpp includes \"display/access.h\""},
      {"a program folder reaching up into a host", "flow", {"#include \"host/capture/recorder.h\""}, {},
       "flow/probe.cpp includes \"host/capture/recorder.h\""},
      {"the window reaching across to the terminal", "host/window", {"#include \"host/terminal/terminal_host.h\""},
       {}, "host/window/probe.cpp includes \"host/terminal/terminal_host.h\""},
      {"the screen tools reaching into a folder that is no library", "content/tools",
       {"#include \"host/png/png_file.h\""}, {}, "content/tools/probe.cpp includes \"host/png/png_file.h\""},
      {"a chip reaching up into the board", "machine/keyboard", {"#include \"machine/machine.h\""}, {},
       "machine/keyboard/probe.cpp includes \"machine/machine.h\""},
      {"the VGA reaching up into the board", "machine/vga", {"#include \"machine/machine_impl.h\""}, {},
       "machine/vga/probe.cpp includes \"machine/machine_impl.h\""},
      {"the BIOS reaching across to the keyboard", "machine/bios", {"#include \"machine/keyboard/keyboard.h\""},
       {}, "machine/bios/probe.cpp includes \"machine/keyboard/keyboard.h\""},
      {"the BIOS reaching up into DOS", "machine/bios", {"#include \"machine/dos/dos.h\""}, {},
       "machine/bios/probe.cpp includes \"machine/dos/dos.h\""},
      {"the PNG writer reaching what the board it links keeps to itself", "png", {"#include \"machine/dos/dos.h\""},
       {}, "png/probe.cpp includes \"machine/dos/dos.h\""},
      {"a header of the tree in angle brackets", "display", {"#include <menu/menu.h>"}, {},
       "display/probe.cpp includes <menu/menu.h>"},
      {"an include written with spaces", "display", {"  #  include   \"flow/program.h\""}, {},
       "display/probe.cpp includes \"flow/program.h\""},
      {"a header of the folder that a source includes", "display", {"#include \"display/probe.h\""},
       {"#include \"menu/menu.h\""}, "display/probe.h includes \"menu/menu.h\""},
      {"a neighbouring header named without its folder", "viewer", {"#include \"probe.h\""},
       {"#include \"flow/program.h\""}, "viewer/probe.h includes \"flow/program.h\""},
  };
  expectEachFailsNamingTheInclude(cases);
}

// The program reaches the machine only through its display layer, which
// reaches the CPU's side of the board and passes on the names of the
// hardware alone.
TEST(IncludeCheck, FailsAProgramFolderReachingTheMachineAroundTheDisplayLayer) {
  const Case cases[] = {
      {"the menu reaching into the board's insides", "menu", {"#include \"machine/machine_impl.h\""}, {},
       "menu/probe.cpp includes \"machine/machine_impl.h\""},
      {"the menu reaching the machine the display layer talks to", "menu", {"#include \"machine/machine.h\""}, {},
       "menu/probe.cpp includes \"machine/machine.h\""},
      {"the document view reaching into the VGA", "viewer", {"#include \"machine/vga/vga.h\""}, {},
       "viewer/probe.cpp includes \"machine/vga/vga.h\""},
      {"the screen store reaching the keyboard", "content", {"#include \"machine/keyboard/keyboard.h\""}, {},
       "content/probe.cpp includes \"machine/keyboard/keyboard.h\""},
      {"the main sequence reaching the bus the BIOS runs on", "flow", {"#include \"machine/bus.h\""}, {},
       "flow/probe.cpp includes \"machine/bus.h\""},
      {"the main sequence reaching the registers of an interrupt call", "flow",
       {"#include \"machine/registers.h\""}, {}, "flow/probe.cpp includes \"machine/registers.h\""},
      {"a header of the flow reaching the machine", "flow", {"#include \"flow/probe.h\""},
       {"#include \"machine/machine.h\""}, "flow/probe.h includes \"machine/machine.h\""},
      {"the display layer reaching into the board's insides", "display", {"#include \"machine/machine_impl.h\""},
       {}, "display/probe.cpp includes \"machine/machine_impl.h\""},
      {"the display layer reaching into the VGA", "display", {"#include \"machine/vga/vga.h\""}, {},
       "display/probe.cpp includes \"machine/vga/vga.h\""},
      {"the display layer reaching the BIOS", "display", {"#include \"machine/bios/bios.h\""}, {},
       "display/probe.cpp includes \"machine/bios/bios.h\""},
      {"the display layer reaching the machine's profile", "display", {"#include \"machine/profile.h\""}, {},
       "display/probe.cpp includes \"machine/profile.h\""},
  };
  expectEachFailsNamingTheInclude(cases);
}

TEST(IncludeCheck, PassesHeadersOfTheFolderItselfTheFoldersBelowAndTheSystem) {
  const Case cases[] = {
      {"the flow including every program folder below it and the names of the hardware", "flow",
       {"#include \"flow/gate.h\"", "#include \"menu/menu.h\"", "#include \"viewer/scroll_controller.h\"",
        "#include \"content/loaders.h\"", "#include \"display/access.h\"", "#include \"machine/hardware.h\""},
       {}, ""},
      {"the menu, the document view and the screen store including the names of the hardware", "menu",
       {"#include \"machine/hardware.h\"", "#include \"display/raster.h\""}, {}, ""},
      {"the display layer including the CPU's side of the board", "display",
       {"#include \"machine/machine.h\"", "#include \"machine/registers.h\"", "#include \"machine/hardware.h\""},
       {}, ""},
      {"a host including the machine it owns", "host/capture",
       {"#include \"machine/machine.h\"", "#include \"machine/keyboard/keys.h\"", "#include \"machine/profile.h\""},
       {}, ""},
      {"a host including the program, the pump and the PNG writer", "host/window",
       {"#include \"flow/program.h\"", "#include \"host/pump/pump.h\"", "#include \"png/png_file.h\""}, {}, ""},
      {"the viewer's entry including both hosts it chooses between", "host",
       {"#include \"host/terminal/terminal_host.h\"", "#include \"host/window/window_host.h\""}, {}, ""},
      {"the screen tools including the screen tables and the PNG writer", "content/tools",
       {"#include \"content/screens.h\"", "#include \"png/png_file.h\""}, {}, ""},
      {"a neighbour named without its folder, and system headers", "machine",
       {"#include \"hardware.h\"", "#include <cstdint>", "#include <SDL2/SDL.h>", "#include <png.h>"}, {}, ""},
      {"DOS including the BIOS below it and the headers the board shares with its chips", "machine/dos",
       {"#include \"machine/bios/bios.h\"", "#include \"machine/hardware.h\"", "#include \"machine/bus.h\"",
        "#include \"machine/profile.h\""},
       {}, ""},
      {"the board including its chips", "machine",
       {"#include \"machine/vga/vga.h\"", "#include \"machine/keyboard/keyboard.h\"",
        "#include \"machine/bios/bios.h\"", "#include \"machine/dos/dos.h\""},
       {}, ""},
      {"an include that is commented out", "menu", {"// #include \"flow/main_sequence.h\""}, {}, ""},
  };
  for (const Case& c : cases) {
    Checked checked = checkFile(c.folder, c.lines, c.headerLines);
    EXPECT_TRUE(checked.passed) << c.what << ":\n" << checked.report;
  }
}

}  // namespace
