// quorview-capture itself, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <quorview_version.h>

#include <cstdlib>

#include "capture_support.h"

namespace {

using capture_test::Json;
using capture_test::readFile;

struct Outcome {
  int status;
  std::string output, errors;
};

std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class CaptureCommand : public capture_test::ScratchTest {
 protected:
  Outcome run(const std::vector<std::string>& arguments, const std::string& input = "") {
    capture_test::writeFile(path("stdin"), input);
    std::string command = quoted(QUORVIEW_CAPTURE);
    for (const std::string& a : arguments) command += " " + quoted(a);
    command += " <" + quoted(path("stdin")) + " >" + quoted(path("stdout")) + " 2>" + quoted(path("stderr"));
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {WEXITSTATUS(status), readFile(path("stdout")), readFile(path("stderr"))};
  }
};

TEST_F(CaptureCommand, HelpDocumentsEveryOption) {
  Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  for (const char* part : {"--keys", "--trace", "--trace-text", "--png", "--at", "--record", "--from", "--to",
                           "--frames", "--machine", "wait N", "press KEY", "release KEY", "tap KEY", "KpEnter",
                           "\"end\":\"idle\"", "dcc=", "dosax=", "desqview=", "int2f=", "winax=", "Exit status:"}) {
    EXPECT_NE(help.output.find(part), std::string::npos) << part;
  }
}

TEST_F(CaptureCommand, VersionNamesTheCommandAndItsVersion) {
  Outcome version = run({"--version", "--frames", "x"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.errors, "");
  EXPECT_EQ(version.output, QUORVIEW_VERSION_TEXT("quorview-capture"));
}

TEST_F(CaptureCommand, BadOptionIsRefusedWithStatus2) {
  Outcome bad = run({"--frames", "many", "--trace", path("t.jsonl").string()});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.output, "");
  EXPECT_NE(bad.errors.find("quorview-capture: --frames: \"many\" is not a frame number"), std::string::npos)
      << bad.errors;
  EXPECT_FALSE(std::filesystem::exists(path("t.jsonl"))) << "nothing ran";
}

TEST_F(CaptureCommand, BadKeyScriptOnStandardInputNamesTheLine) {
  Outcome bad = run({"--keys", "-", "--trace", path("t.jsonl").string()}, "wait 10\ntap Enter\npress Shift\n");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.output, "");
  EXPECT_NE(bad.errors.find("<stdin>:3: unknown key \"Shift\""), std::string::npos) << bad.errors;
  EXPECT_FALSE(std::filesystem::exists(path("t.jsonl")));
}

TEST_F(CaptureCommand, BadMachineListIsRefused) {
  Outcome bad = run({"--machine", "dosax=6.22"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.errors.find("--machine"), std::string::npos) << bad.errors;
}

TEST_F(CaptureCommand, ProgramRunsToItsEnd) {
  Outcome done = run({"--keys", "-", "--trace", path("t.jsonl").string(), "--frames", "5000"},
                     "wait 150\ntap Esc\n");
  EXPECT_EQ(done.status, 0) << done.errors;
  EXPECT_EQ(done.output, "QuorView Initializing...\r\n");
  std::vector<Json> trace = capture_test::readTrace(path("t.jsonl"));
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace.back(), Json::parse(R"({"end":"exit","status":0})"));
  EXPECT_EQ(trace[trace.size() - 2]["map"], "B800");
}

TEST_F(CaptureCommand, RefusedEnvironmentGivesTheProgramsStatus) {
  Outcome refused = run({"--machine", "dcc=none", "--trace", path("t.jsonl").string()});
  EXPECT_EQ(refused.status, 1) << refused.errors;
  EXPECT_EQ(refused.output.rfind("QuorView Initializing...\r\n", 0), 0u) << refused.output;
  EXPECT_GT(refused.output.size(), std::string("QuorView Initializing...\r\n").size());
  EXPECT_EQ(capture_test::readTrace(path("t.jsonl")).back(), Json::parse(R"({"end":"exit","status":1})"));
}

}  // namespace
