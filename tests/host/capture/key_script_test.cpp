#include "host/capture/key_script.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "host/capture/usage_error.h"

namespace capture {
namespace {

using pc::Key;

TEST(KeyScript, CommandsPlaceEventsOnTheFramesTheyReach) {
  KeyScript script = parseKeyScript(
      "# a comment line\n"
      "press Down      # from frame 0\n"
      "\n"
      "wait 32\n"
      "release Down\n"
      "tap Enter\n"
      "tap KpEnter\n"
      "  wait\t3  \r\n"
      "press F12\n",
      "s.keys");
  std::vector<KeyEvent> expected = {
      {0, Key::Down, true},     {32, Key::Down, false},  {32, Key::Enter, true},
      {34, Key::Enter, false},  {34, Key::KpEnter, true}, {36, Key::KpEnter, false},
      {39, Key::F12, true},
  };
  EXPECT_EQ(script.events, expected);
  EXPECT_EQ(script.length, 39u);
}

TEST(KeyScript, TrailingWaitLengthensTheScript) {
  KeyScript script = parseKeyScript("tap Esc\nwait 10\n", "s");
  EXPECT_EQ(script.length, 12u);
  EXPECT_EQ(parseKeyScript("", "s").length, 0u);
  EXPECT_TRUE(parseKeyScript("# nothing\n\n", "s").events.empty());
}

TEST(KeyScript, EveryKeyNameOfTheScriptsIsKnown) {
  for (const char* name : {"Esc", "Enter", "Space", "Tab", "Backspace", "Up", "Down", "Left", "Right", "Home",
                           "End", "PgUp", "PgDn", "Insert", "Delete", "KpUp", "KpDown", "KpLeft", "KpRight",
                           "KpHome", "KpEnd", "KpPgUp", "KpPgDn", "KpEnter", "LShift", "RShift", "LCtrl",
                           "LAlt", "F1", "F10", "F12", "A", "Q", "Z", "0", "9"}) {
    EXPECT_NO_THROW(parseKeyScript(std::string("tap ") + name, "s")) << name;
  }
}

struct BadLine {
  const char* script;
  const char* message;  // the whole message, file and line first
};

class KeyScriptErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(KeyScriptErrors, NameTheFileAndTheLine) {
  try {
    parseKeyScript(GetParam().script, "demo.keys");
    FAIL() << "accepted: " << GetParam().script;
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BadLines, KeyScriptErrors,
    ::testing::Values(
        BadLine{"wait 1\npush Down\n", "demo.keys:2: unknown command \"push\" (wait, press, release or tap)"},
        BadLine{"Wait 3", "demo.keys:1: unknown command \"Wait\" (wait, press, release or tap)"},
        BadLine{"\n\nwait\n", "demo.keys:3: wait takes one argument, a number of frames"},
        BadLine{"wait 1 2", "demo.keys:1: wait takes one argument, a number of frames"},
        BadLine{"wait -1", "demo.keys:1: \"-1\" is not a number of frames"},
        BadLine{"wait 1.5", "demo.keys:1: \"1.5\" is not a number of frames"},
        BadLine{"wait +2", "demo.keys:1: \"+2\" is not a number of frames"},
        BadLine{"wait 0x10", "demo.keys:1: \"0x10\" is not a number of frames"},
        BadLine{"wait 99999999999999999999", "demo.keys:1: \"99999999999999999999\" is not a number of frames"},
        BadLine{"wait 18446744073709551615\nwait 1", "demo.keys:2: the script runs past the last frame number"},
        BadLine{"tap", "demo.keys:1: tap takes one argument, a key name"},
        BadLine{"press Up Down", "demo.keys:1: press takes one argument, a key name"},
        BadLine{"press Dwn", "demo.keys:1: unknown key \"Dwn\""},
        BadLine{"tap enter", "demo.keys:1: unknown key \"enter\""},
        BadLine{"press Up\nwait 3\npress Up", "demo.keys:3: Up is already pressed"},
        BadLine{"press Up\ntap Up", "demo.keys:2: Up is already pressed"},
        BadLine{"release Esc", "demo.keys:1: Esc is not pressed"},
        BadLine{"tap A\nrelease A", "demo.keys:2: A is not pressed"}));

TEST(KeyScript, MissingFileIsAUsageError) {
  try {
    loadKeyScript("/nonexistent/quorview.keys");
    FAIL();
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/quorview.keys"), std::string::npos);
  }
}

// A script is read to its limit and no further: one of the limit's length is
// a script, one a byte longer, or an endless device, is refused.
TEST(KeyScript, IsReadUpToItsLimitAndNoFurther) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorview-keys-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  std::filesystem::path dir = pattern;
  std::string longest = "wait 3\n" + std::string(KEY_SCRIPT_LIMIT - 8, '#') + "\n";
  std::ofstream(dir / "longest.keys", std::ios::binary) << longest;
  std::ofstream(dir / "longer.keys", std::ios::binary) << longest << "\n";
  EXPECT_EQ(loadKeyScript((dir / "longest.keys").string()).length, 3u);
  for (std::string refused : {(dir / "longer.keys").string(), std::string("/dev/zero")}) {
    try {
      loadKeyScript(refused);
      ADD_FAILURE() << refused << " was accepted";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()),
                "the key script " + refused + " goes on past 16 MiB, more than any key script holds");
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace capture
