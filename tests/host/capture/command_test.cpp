#include "host/capture/command.h"

#include <gtest/gtest.h>

#include "capture_support.h"
#include "host/capture/usage_error.h"

namespace capture {
namespace {

using capture_test::ScratchTest;

class CommandLine : public ScratchTest {};

TEST_F(CommandLine, EveryOptionReachesTheRun) {
  capture_test::writeFile(path("s.keys"), "wait 4\ntap Esc\n");
  Command command = parseCommand({"--keys", path("s.keys").string(), "--trace", "t.jsonl", "--trace-text",
                                  "--png", "pictures", "--at", "3,8-9", "--record", "r.webp", "--from", "5",
                                  "--to", "50", "--frames", "600", "--machine", "dcc=none,dosax=0005", "--",
                                  "/x", "--frames"});
  const Options& o = command.options;
  EXPECT_FALSE(command.help);
  EXPECT_EQ(o.keys.length, 6u);
  EXPECT_EQ(o.keys.events.size(), 2u);
  EXPECT_EQ(o.trace, std::filesystem::path("t.jsonl"));
  EXPECT_TRUE(o.traceText);
  EXPECT_EQ(o.pngDirectory, std::filesystem::path("pictures"));
  ASSERT_TRUE(o.pngFrames);
  EXPECT_TRUE(o.pngFrames->contains(9));
  EXPECT_FALSE(o.pngFrames->contains(4));
  EXPECT_EQ(o.recording, std::filesystem::path("r.webp"));
  EXPECT_EQ(o.recordFrom, 5u);
  EXPECT_EQ(o.recordTo, 50u);
  EXPECT_EQ(o.frameLimit, 600u);
  EXPECT_EQ(o.profile.displayCode, std::nullopt);
  EXPECT_EQ(o.profile.dosVersionAx, 0x0005);
  EXPECT_EQ(o.programArguments, (std::vector<std::string>{"/x", "--frames"}));
}

TEST_F(CommandLine, DefaultsWithoutOptions) {
  Command command = parseCommand({});
  const Options& o = command.options;
  EXPECT_TRUE(o.keys.events.empty());
  EXPECT_FALSE(o.trace || o.pngDirectory || o.pngFrames || o.recording || o.recordTo);
  EXPECT_EQ(o.frameLimit, DEFAULT_FRAME_LIMIT);
  EXPECT_EQ(o.profile.displayCode, pc::MachineProfile{}.displayCode);
  EXPECT_TRUE(parseCommand({"--help"}).help);
  EXPECT_TRUE(parseCommand({"-h"}).help);
  EXPECT_TRUE(parseCommand({"--version"}).version);
}

TEST_F(CommandLine, KeyScriptFaultNamesFileAndLine) {
  capture_test::writeFile(path("bad.keys"), "wait 2\n\ntap Entr\n");
  try {
    parseCommand({"--keys", path("bad.keys").string()});
    FAIL();
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()), path("bad.keys").string() + ":3: unknown key \"Entr\"");
  }
}

struct BadCommand {
  std::vector<std::string> arguments;
  std::string messagePart;
};

class BadCommands : public ::testing::TestWithParam<BadCommand> {};

TEST_P(BadCommands, AreRefusedNamingTheFault) {
  try {
    parseCommand(GetParam().arguments);
    FAIL() << "accepted";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().messagePart), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, BadCommands,
    ::testing::Values(BadCommand{{"--fast"}, "--fast"},
                      BadCommand{{"trace.jsonl"}, "trace.jsonl"},
                      BadCommand{{"--frames"}, "--frames"},
                      BadCommand{{"--frames", "0"}, "--frames: at least one frame must run"},
                      BadCommand{{"--frames", "ten"}, "--frames: \"ten\" is not a frame number"},
                      BadCommand{{"--frames", "-5"}, "--frames"},
                      BadCommand{{"--frames", "5", "--frames", "6"}, "--frames"},
                      BadCommand{{"--trace", ""}, "--trace"},
                      BadCommand{{"--trace-text"}, "--trace"},
                      BadCommand{{"--at", "5"}, "--png"},
                      BadCommand{{"--png", "d", "--at", "5-1"}, "--at: \"5-1\" is a range that ends before it begins"},
                      BadCommand{{"--from", "5"}, "--record"},
                      BadCommand{{"--to", "5"}, "--record"},
                      BadCommand{{"--record", "r.webp", "--from", "9", "--to", "3"}, "--to 3 comes before --from 9"},
                      BadCommand{{"--record", "r.webp", "--to", "x"}, "--to: \"x\" is not a frame number"},
                      BadCommand{{"--machine", "dcc=8"}, "--machine: "},
                      BadCommand{{"--machine", "colour=1"}, "--machine: "},
                      BadCommand{{"--keys", "/nonexistent/s.keys"}, "/nonexistent/s.keys"}));

}  // namespace
}  // namespace capture
