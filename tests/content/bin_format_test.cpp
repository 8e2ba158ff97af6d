// .BIN export and import: the cells go out and come back byte for byte, and
// a screen source brought back keeps what its reviewers wrote.
#include <gtest/gtest.h>
#include <quorview_version.h>

#include "content/tools/bin_format.h"
#include "tests/content/tool_support.h"

namespace {

namespace fs = std::filesystem;
using fixtures::readBytes;
using fixtures::readFile;
using fixtures::runIn;

std::vector<uint8_t> imageOf(const std::string& text) {
  std::vector<screens::Fault> faults;
  screens::ScreenSource screen = screens::parseScreen(text, "screen", faults);
  EXPECT_TRUE(faults.empty()) << faults.front().text();
  return screen.image;
}

// A .BIN of `cells` cells: every character 01h..FFh in turn, `attributes`
// distinct attributes (bit 7 among them) in a scattered order.
std::vector<uint8_t> scatteredBin(size_t cells, unsigned attributes) {
  std::vector<uint8_t> bin;
  for (size_t cell = 0; cell < cells; ++cell) {
    bin.push_back(uint8_t(cell % 255 + 1));
    bin.push_back(uint8_t((cell * 37 % attributes) * 251 % 256));
  }
  return bin;
}

screens::ScreenSource sourceWithId(int id, const std::string& path = "out.screen") {
  screens::ScreenSource source;
  source.id = id;
  source.path = path;
  return source;
}

TEST(BinImport, BringsAnyArtBackByteForByte) {
  for (size_t cells : {size_t(1), size_t(79), size_t(80), size_t(2000), size_t(4013)}) {
    std::vector<uint8_t> bin = scatteredBin(cells, 93);
    std::vector<screens::Fault> faults, warnings;
    std::vector<uint8_t> image = screens::readBin(bin, "in.bin", faults, warnings);
    screens::ScreenSource screen = screens::screenFromImage(image, sourceWithId(3), faults);
    ASSERT_TRUE(faults.empty()) << faults.front().text();
    EXPECT_EQ(imageOf(screens::formatScreen(screen)), bin) << cells << " cells";
  }
}

TEST(BinImport, GivesTheAttributesReadableSymbols) {
  std::vector<uint8_t> bin = {'a', 0x07, 'b', 0x0F, 'c', 0x1F, 'd', 0x45, 'e', 0x8C, 'f', 0x07};
  std::vector<screens::Fault> faults;
  screens::ScreenSource screen = screens::screenFromImage(bin, sourceWithId(5), faults);
  std::string text = screens::formatScreen(screen);
  EXPECT_EQ(text,
            "screen 5\nlegend\n"
            "  . 07  light grey\n"
            "  F 0F  white\n"
            "  a 1F  white on blue\n"
            "  b 45  magenta on red\n"
            "  c 8C  bright red, blinking\n"
            "text\n|abcdef|\ncolour\n|.Fabc.|\n");
}

TEST(BinImport, RefusesArtWithMoreAttributesThanSymbolsNamingTheLimit) {
  std::vector<screens::Fault> faults;
  screens::screenFromImage(scatteredBin(500, screens::MAX_ATTRIBUTES), sourceWithId(5), faults);
  EXPECT_TRUE(faults.empty()) << "as many attributes as the limit";
  screens::screenFromImage(scatteredBin(500, 94), sourceWithId(5), faults);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].text(),
            "out.screen: the art uses 94 distinct attributes; a screen source holds at most 93, one legend symbol each");
}

std::vector<uint8_t> withSauce(std::vector<uint8_t> art, uint8_t dataType, uint8_t columnsHalf,
                               int commentLines, bool fileSize) {
  size_t size = art.size();
  art.push_back(0x1A);
  if (commentLines > 0) {
    std::string comments = "COMNT" + std::string(size_t(64 * commentLines), 'c');
    art.insert(art.end(), comments.begin(), comments.end());
  }
  std::vector<uint8_t> record(128, ' ');
  std::string id = "SAUCE00";
  std::copy(id.begin(), id.end(), record.begin());
  for (int i = 0; i < 4; ++i) record[90 + i] = fileSize ? uint8_t(size >> (8 * i)) : 0;
  record[94] = dataType;
  record[95] = columnsHalf;
  record[104] = uint8_t(commentLines);
  art.insert(art.end(), record.begin(), record.end());
  return art;
}

TEST(BinImport, LeavesOutTheSauceRecordOfArtEditors) {
  // Art that ends in 1Ah: only the end-of-file mark after it goes.
  std::vector<uint8_t> art = {'x', 0x1E, 'y', 0x1A};
  for (int comments : {0, 2}) {
    for (bool fileSize : {true, false}) {
      std::vector<screens::Fault> faults, warnings;
      std::vector<uint8_t> image = screens::readBin(withSauce(art, 5, 40, comments, fileSize), "in.bin", faults, warnings);
      EXPECT_TRUE(faults.empty());
      EXPECT_TRUE(warnings.empty());
      EXPECT_EQ(image, art) << comments << " comment lines, size given: " << fileSize;
    }
  }
}

// A record whose sizes say less (or more) than the file holds is not
// believed: the art is all that comes before it, and a warning says why.
TEST(BinImport, IgnoresASauceRecordThatContradictsTheFile) {
  std::vector<uint8_t> art(320, 0x20);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string warning;
  };
  std::vector<uint8_t> tooSmall = withSauce(art, 5, 40, 0, true);
  tooSmall[tooSmall.size() - 128 + 90] = 2;
  tooSmall[tooSmall.size() - 128 + 91] = 0;
  std::vector<uint8_t> tooLarge = withSauce(art, 5, 40, 0, true);
  tooLarge[tooLarge.size() - 128 + 92] = 1;
  std::vector<uint8_t> missingComments = withSauce(art, 5, 40, 0, false);
  missingComments[missingComments.size() - 128 + 104] = 3;
  const Case cases[] = {
      {"a size of 2", tooSmall,
       "in.bin: its SAUCE record gives the art as 2 bytes, but 320 come before the record; the record's size is ignored"},
      {"a size past the file", tooLarge,
       "in.bin: its SAUCE record gives the art as 65856 bytes, but 320 come before the record; the record's size is "
       "ignored"},
      {"comments that are not there", missingComments,
       "in.bin: its SAUCE record counts 3 comment lines that are not in the file; the count is ignored"},
  };
  for (const Case& c : cases) {
    std::vector<screens::Fault> faults, warnings;
    EXPECT_EQ(screens::readBin(c.file, "in.bin", faults, warnings), art) << c.what;
    EXPECT_TRUE(faults.empty()) << c.what;
    ASSERT_EQ(warnings.size(), 1u) << c.what;
    EXPECT_EQ(warnings[0].text(), c.warning);
  }
}

TEST(BinImport, RefusesWhatIsNotAScreen) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string fault;
  };
  std::vector<uint8_t> cells(320, 0x20);
  std::vector<uint8_t> withNul = cells;
  withNul[2 * 85] = 0;
  const Case cases[] = {
      {"odd length", std::vector<uint8_t>(161, 0x20),
       "in.bin: its length, 161 bytes, is odd: a .BIN is pairs of character and attribute bytes"},
      {"empty", {}, "in.bin: holds no cells"},
      {"character 00h", withNul, "in.bin:2:6: character 00h has no form in a screen source; a blank is 20h"},
      {"160 columns", withSauce(cells, 5, 80, 0, true),
       "in.bin: its SAUCE record describes data type 5 with 160 columns; a screen is binary text (type 5) of 80 "
       "columns"},
      {"not binary text", withSauce(cells, 1, 40, 0, true),
       "in.bin: its SAUCE record describes data type 1 with 80 columns; a screen is binary text (type 5) of 80 "
       "columns"},
  };
  for (const Case& c : cases) {
    std::vector<screens::Fault> faults, warnings;
    EXPECT_TRUE(screens::readBin(c.file, "in.bin", faults, warnings).empty()) << c.what;
    ASSERT_EQ(faults.size(), 1u) << c.what;
    EXPECT_EQ(faults[0].text(), c.fault);
  }
}

// The tool as a user runs it on the sources in the repository.
class ScreenTool : public fixtures::ScratchTest {
 protected:
  fixtures::CommandRun tool(const std::string& arguments) {
    return runIn(directory, "'" SCREEN_TOOL "' " + arguments);
  }
};

std::vector<fs::path> sourcesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".screen") files.push_back(entry.path());
  }
  return files;
}

TEST_F(ScreenTool, ExportImportExportGivesTheSameBin) {
  std::vector<fs::path> files = sourcesIn(fixtures::DIRECTORY);
  for (const fs::path& screens : sourcesIn(fs::path(QUORVIEW_SOURCE_DIR) / "content" / "screens")) {
    files.push_back(screens);
  }
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    ASSERT_EQ(tool("export '" + file.string() + "' first.bin").status, 0);
    EXPECT_EQ(readBytes(directory / "first.bin"), imageOf(readFile(file)));
    fs::path imported = directory / file.filename();
    fs::remove(imported);
    fixtures::CommandRun import = tool("import first.bin " + file.filename().string());
    ASSERT_EQ(import.status, 0) << import.errors;
    ASSERT_EQ(tool("export " + file.filename().string() + " second.bin").status, 0);
    EXPECT_EQ(readBytes(directory / "second.bin"), readBytes(directory / "first.bin"));
  }
}

TEST_F(ScreenTool, ImportOverASourceKeepsItsCommentsIdAndLegend) {
  fs::copy_file(fixtures::DIRECTORY / "menu.screen", directory / "menu-copy.screen");
  ASSERT_EQ(tool("export menu-copy.screen menu.bin").status, 0);
  std::vector<uint8_t> bin = readBytes(directory / "menu.bin");
  bin[1] = 0x1E;  // a new attribute in the first cell
  fixtures::writeBytes(directory / "menu.bin", bin);

  fixtures::CommandRun run = tool("import menu.bin menu-copy.screen");
  ASSERT_EQ(run.status, 0) << run.errors;
  std::string expected = readFile(fixtures::DIRECTORY / "menu.screen");
  expected.replace(expected.find("  e 45  entry field\n"), 20, "  e 45  entry field\n  a 1E  yellow on blue\n");
  expected.replace(expected.find("colour\n|.") + 8, 1, "a");
  EXPECT_EQ(readFile(directory / "menu-copy.screen"), expected);
}

TEST_F(ScreenTool, ImportWarnsOfWhatTheBuildWillRefuse) {
  fixtures::writeBytes(directory / "menu.bin", {'x', 0x87});
  fixtures::CommandRun run = tool("import menu.bin menu.screen");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors,
            "warning: menu.screen:1:1: colour layer: attribute 87h has bit 7 set (blink)\n"
            "warning: menu.screen:8:31: the menu ends before its six entry fields (rows 8..13, columns 31..63 of the "
            "layers)\n");
  EXPECT_EQ(readFile(directory / "menu.screen"), "screen 0\nlegend\n  a 87  light grey, blinking\ntext\n|x|\ncolour\n|a|\n");
}

TEST_F(ScreenTool, RefusesAndLeavesFilesAloneOnBadInput) {
  fixtures::writeBytes(directory / "odd.bin", {'x', 0x07, 'y'});
  std::ofstream(directory / "banner.screen") << "kept";
  EXPECT_EQ(tool("import odd.bin banner.screen").errors,
            "odd.bin: its length, 3 bytes, is odd: a .BIN is pairs of character and attribute bytes\n");
  EXPECT_EQ(readFile(directory / "banner.screen"), "kept");

  fixtures::writeBytes(directory / "art.bin", {'x', 0x07});
  fixtures::CommandRun unnamed = tool("import art.bin logo.screen");
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_NE(unnamed.errors.find("logo.screen: cannot tell which screen this is"), std::string::npos);
  EXPECT_FALSE(fs::exists(directory / "logo.screen"));

  std::ofstream(directory / "broken.screen") << "screen 1\nlegend\ntext\n|x|\ncolour\n|?|\n";
  fixtures::CommandRun broken = tool("export broken.screen out.bin");
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.errors, "broken.screen:1:1: colour layer: '?' is not in the legend\n");
  EXPECT_FALSE(fs::exists(directory / "out.bin"));
}

// An address space that bounded reading never comes near, for the cases of
// endless input: an unbounded read dies against it at once. The sanitizers
// reserve far more address space than this for themselves.
#if defined(__SANITIZE_ADDRESS__)
#define MEMORY_CAP ""
#else
#define MEMORY_CAP "ulimit -v 1000000; "
#endif

// The tool given what a hostile user gives it: a clear message and status 1
// (2 for an input it is never meant to be given), never a crash, and what was
// there before is left as it was or written through as a user expects.
TEST_F(ScreenTool, HostileInputsEndAsTheyMust) {
  struct Case {
    const char* what;
    std::string setUp;  // shell commands run first in the scratch directory
    std::string arguments;
    int status;
    std::string error;  // part of the standard error
    std::string check;  // a shell condition that must hold afterwards
    std::string limits = "";  // set in the tool's own shell before it runs
  };
  const std::string menu = "'" + (fixtures::DIRECTORY / "menu.screen").string() + "'";
  const std::string tool = "'" SCREEN_TOOL "'";
  const std::string longName(300, 'n');
  const Case cases[] = {
      {"a directory to import", "", "import . menu.screen", 1, ".: cannot be read: Is a directory",
       "[ ! -e menu.screen ]"},
      {"an import into a loop of links", tool + " export " + menu + " menu.bin && ln -s b a && ln -s a b",
       "import menu.bin a", 1, "a: Too many levels of symbolic links", "[ -L a ]"},
      {"an import under a name too long", tool + " export " + menu + " menu.bin",
       "import menu.bin " + longName + "/menu.screen", 1, "File name too long", "true"},
      {"an export to a full device", "", "export " + menu + " /dev/full", 1,
       "cannot write /dev/full: No space left on device", "[ -c /dev/full ]"},
      {"an export to the null device", "", "export " + menu + " /dev/null", 0, "", "[ -c /dev/null ]"},
      {"an export through a link", "mkdir real && ln -s real/menu.bin link", "export " + menu + " link", 0, "",
       "[ -L link ] && [ -s real/menu.bin ]"},
      {"an export over a file keeps its permissions", "echo old > menu.bin && chmod 604 menu.bin",
       "export " + menu + " menu.bin", 0, "", "[ \"$(stat -c %a menu.bin)\" = 604 ] && [ \"$(cat menu.bin)\" != old ]"},
      {"an export beside a file named like the old temporary", "echo mine > menu.bin.part",
       "export " + menu + " menu.bin", 0, "", "[ \"$(cat menu.bin.part)\" = mine ]"},
      {"an export over its own source", "cp " + menu + " menu.screen && ln -s menu.screen link.screen",
       "export menu.screen link.screen", 1, "are the same file", "cmp menu.screen " + menu},
      {"an import from an endless device", "", "import /dev/zero menu.screen", 2,
       "/dev/zero: goes on past 1 MiB, more than any screen's file holds", "[ ! -e menu.screen ]", MEMORY_CAP},
      {"a preview of an endless pipe", "", "preview <(yes) menu.png", 2,
       "goes on past 1 MiB, more than any screen's file holds", "[ ! -e menu.png ]", MEMORY_CAP},
      {"an export of an endless device", "", "export /dev/zero menu.bin", 2,
       "/dev/zero: goes on past 1 MiB", "[ ! -e menu.bin ]", MEMORY_CAP},
      {"an import into a device is not read first", tool + " export " + menu + " menu.bin && ln -s /dev/zero menu.screen",
       "import menu.bin menu.screen", 0, "", "[ -L menu.screen ]", MEMORY_CAP},
      {"the help on a full device", "", "--help > /dev/full", 1,
       "cannot write the standard output: No space left on device", "true"},
      // A pipe whose reading end is closed before the tool starts.
      {"an export on standard output into a closed pipe", "mkfifo pipe", "export " + menu + " - >&6", 1,
       "cannot write -: Broken pipe", "true", "exec 5<>pipe 6>pipe 5<&-; "},
      {"a preview that fills the disk keeps the old picture", "echo old > menu.png",
       "preview '" + (fs::path(QUORVIEW_SOURCE_DIR) / "content/screens/menu.screen").string() + "' menu.png", 1,
       "cannot write menu.png: File too large",
       "[ \"$(cat menu.png)\" = old ] && [ -z \"$(ls -A | grep part)\" ]", "trap '' XFSZ; ulimit -f 4; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(directory);
    fs::create_directories(directory);
    std::string script = (c.setUp.empty() ? "" : c.setUp + " && ") + "( " + c.limits + tool + " " + c.arguments +
                         " ); echo $? > status; " + c.check;
    std::string quoted = "'";
    for (char ch : script) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    fixtures::CommandRun run = runIn(directory, "bash -c " + quoted + "'");
    EXPECT_EQ(run.status, 0) << "after: " << c.check;
    EXPECT_EQ(std::atoi(readFile(directory / "status").c_str()), c.status) << run.errors;
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    if (c.error.empty()) {
      EXPECT_EQ(run.errors, "");
    }
  }
}

// What the tool answers about itself, and a command it cannot make out.
TEST_F(ScreenTool, AnswersHelpAndVersionAndRefusesAnUnknownCommandWithStatus2) {
  struct Case {
    std::string arguments;
    int status;
    std::string output;  // the start of the standard output
    std::string error;   // part of the standard error
  };
  const std::string help = "Usage: quorview-screen export SCREEN.screen OUT.BIN\n";
  const Case cases[] = {
      {"--help", 0, help, ""},
      {"export --help", 0, help, ""},
      {"-h", 0, help, ""},
      {"--version", 0, QUORVIEW_VERSION_TEXT("quorview-screen"), ""},
      {"", 2, "", "no command: the commands are export, import and preview"},
      {"show menu.screen", 2, "", "\"show\" is not a command"},
      {"--frob", 2, "", "\"--frob\" is not an option"},
      {"export menu.screen", 2, "", "OUT.BIN is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    fixtures::CommandRun run = tool(c.arguments + " >out");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(readFile(directory / "out").rfind(c.output, 0), 0u) << readFile(directory / "out");
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    if (c.error.empty()) {
      EXPECT_EQ(run.errors, "");
    }
  }
}

}  // namespace
