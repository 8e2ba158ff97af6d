// quorview's only options, --help and --version: answered by the host, which
// prints and ends without starting the program or choosing a host; every
// other argument goes to the program, which ignores it.
#include <gtest/gtest.h>
#include <quorview_version.h>

#include "child.h"

namespace window::testing_support {
namespace {

using namespace std::chrono_literals;

// With nowhere to show the viewer and a timing it does not know, reaching
// the host's choice would end with status 2 and a message.
const decltype(ChildOptions::environment) NOWHERE = {{"DISPLAY", std::nullopt},
                                                     {"WAYLAND_DISPLAY", std::nullopt},
                                                     {"SDL_VIDEODRIVER", std::nullopt},
                                                     {"QUORVIEW_TIMING", "unknown"}};

struct Outcome {
  std::optional<int> status;
  std::string output, errors;
};

Outcome run(const std::vector<std::string>& arguments) {
  ChildOptions options;
  options.environment = NOWHERE;
  std::vector<std::string> command = {QUORVIEW_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  Child viewer(command, options);
  Outcome outcome;
  outcome.status = viewer.waitUntil(Clock::now() + 10s);
  outcome.output = viewer.standardOutput();
  outcome.errors = viewer.standardError();
  return outcome;
}

TEST(HostOptions, HelpAndVersionAreAnsweredWithoutStartingAnything) {
  const std::string version = QUORVIEW_VERSION_TEXT("quorview");
  struct Case {
    std::vector<std::string> arguments;
    bool help;  // else the version
  };
  const Case cases[] = {
      {{"--help"}, true},
      {{"--version"}, false},
      {{"/x", "--help"}, true},           // wherever it stands
      {{"--version", "--help"}, false},  // the first of the two
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    Outcome answer = run(c.arguments);
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.errors, "");
    if (c.help) {
      EXPECT_EQ(answer.output.rfind("Usage: quorview [--help | --version]\n", 0), 0u) << answer.output;
      for (const char* part : {"ignored", "Keys:", "Environment:", "QUORVIEW_HOST", "QUORVIEW_TIMING",
                               "XDG_PICTURES_DIR", "Exit status:"}) {
        EXPECT_NE(answer.output.find(part), std::string::npos) << part;
      }
    } else {
      EXPECT_EQ(answer.output, version);
    }
  }
}

TEST(HostOptions, EveryOtherArgumentChangesNothing) {
  Outcome plain = run({});
  ASSERT_EQ(plain.status, 2) << plain.errors;
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"-h"}, {"--HELP"}, {"-v", "/?"}, {"--help=yes"}, {"--", "x"}}) {
    Outcome ignored = run(arguments);
    EXPECT_EQ(ignored.status, plain.status) << arguments[0];
    EXPECT_EQ(ignored.errors, plain.errors) << arguments[0];
    EXPECT_EQ(ignored.output, "") << arguments[0];
  }
}

}  // namespace
}  // namespace window::testing_support
