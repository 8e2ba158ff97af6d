// Standard output or standard error named as an output of the tools ("-",
// /dev/stdout, /dev/fd/1, /proc/self/fd/1, /dev/stderr, ...) is written in
// place, wherever the stream goes: a file it truncated, a file it appends
// to, a pipe, a terminal. Nothing is renamed over the file behind it, and
// what the program itself prints there stays, in the order written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using files_test::readFile;

std::string shellQuoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

enum class Destination { File, AppendedFile, Pipe, Terminal };

const char* nameOf(Destination destination) {
  switch (destination) {
    case Destination::File: return "a file";
    case Destination::AppendedFile: return "a file appended to";
    case Destination::Pipe: return "a pipe";
    case Destination::Terminal: return "a terminal";
  }
  return "";
}

constexpr const char* KEPT = "there before\n";

class StandardStreams : public files_test::ScratchFolderTest {
 protected:
  // Runs `command` in the scratch folder with its descriptor `fd` (1 or 2)
  // going to `destination`, the other standard stream to nothing; returns
  // what arrived there, without what an appended file held before.
  std::string arrivedAt(Destination destination, int fd, const std::string& command) {
    std::string other = fd == 1 ? "2>/dev/null" : ">/dev/null";
    std::string inner = "cd " + shellQuoted(dir.string()) + " && " + command;
    std::string out = shellQuoted((dir / "arrived").string());
    std::string line;
    switch (destination) {
      case Destination::File:
        line = "( " + inner + " ) " + other + " " + std::to_string(fd) + "> " + out;
        break;
      case Destination::AppendedFile:
        std::ofstream(dir / "arrived") << KEPT;
        line = "( " + inner + " ) " + other + " " + std::to_string(fd) + ">> " + out;
        break;
      case Destination::Pipe:
        line = "( " + inner + " ) " + (fd == 1 ? other + " | cat > " : "2>&1 >/dev/null | cat > ") + out;
        break;
      case Destination::Terminal:
        return onTerminal(fd, "( " + inner + " ) " + other);
    }
    EXPECT_EQ(std::system(("bash -c " + shellQuoted(line)).c_str()), 0) << line;
    std::string arrived = readFile(dir / "arrived");
    if (destination == Destination::AppendedFile) {
      EXPECT_EQ(arrived.substr(0, std::string(KEPT).size()), KEPT) << "what the file held is lost";
      arrived.erase(0, std::string(KEPT).size());
    }
    return arrived;
  }

  // On a pseudo-terminal in raw mode, so that the bytes arrive as written.
  std::string onTerminal(int fd, const std::string& line) {
    int master, slave;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return "";
    }
    termios mode;
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(slave, fd);
      ::close(slave);
      ::close(master);
      ::execl("/bin/bash", "bash", "-c", line.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(slave);
    std::string arrived;
    char buffer[65536];
    for (;;) {
      ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // EIO once the last of the terminal's users has gone
      arrived.append(buffer, size_t(got));
    }
    ::close(master);
    int status;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
    return arrived;
  }
};

const std::string CAPTURE = shellQuoted(QUORVIEW_CAPTURE);
const std::string SCREEN = shellQuoted(SCREEN_TOOL);
const std::string MENU = shellQuoted(QUORVIEW_SOURCE_DIR "/content/screens/menu.screen");
const std::vector<std::string> OUTPUT_NAMES = {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"};
const std::vector<std::string> ERROR_NAMES = {"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2"};
constexpr Destination DESTINATIONS[] = {Destination::File, Destination::AppendedFile, Destination::Pipe,
                                        Destination::Terminal};

TEST_F(StandardStreams, NamedAsAnOutputAreWrittenInPlace) {
  // Each tool's output written to a file of its own, then to each name of
  // each stream.
  ASSERT_EQ(std::system(("cd " + shellQuoted(dir.string()) + " && " + CAPTURE + " --frames 3 --trace trace.jsonl > "
                         "printed && " + CAPTURE + " --frames 80 --record run.webp > /dev/null && " + SCREEN +
                         " export " + MENU + " menu.bin")
                            .c_str()),
            0);
  const std::string printed = readFile(dir / "printed");
  const std::string trace = readFile(dir / "trace.jsonl");
  const std::string recording = readFile(dir / "run.webp");
  const std::string bin = readFile(dir / "menu.bin");
  ASSERT_FALSE(printed.empty() || trace.empty() || recording.empty() || bin.empty());
  struct Case {
    std::string what, command;  // NAME in the command is the name of the stream
    int fd;
    std::string expected;
  };
  std::vector<Case> cases;
  for (const std::string& name : OUTPUT_NAMES) {
    // The program's own output first: it prints before the first frame ends.
    cases.push_back({"a trace on " + name, CAPTURE + " --frames 3 --trace " + name, 1, printed + trace});
    cases.push_back({"a .BIN on " + name, SCREEN + " export " + MENU + " " + name, 1, bin});
  }
  for (const std::string& name : ERROR_NAMES) {
    cases.push_back({"a trace on " + name, CAPTURE + " --frames 3 --trace " + name, 2, trace});
    cases.push_back({"a recording on " + name, CAPTURE + " --frames 80 --record " + name, 2, recording});
    cases.push_back({"a .BIN on " + name, SCREEN + " export " + MENU + " " + name, 2, bin});
  }
  for (const Case& c : cases) {
    for (Destination destination : DESTINATIONS) {
      SCOPED_TRACE(c.what + " going to " + nameOf(destination));
      std::string arrived = arrivedAt(destination, c.fd, c.command);
      EXPECT_EQ(arrived.size(), c.expected.size());
      EXPECT_TRUE(arrived == c.expected);
    }
  }
}

TEST_F(StandardStreams, ThatCannotBeWrittenAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* what;
    std::string command;
    std::string error;
  };
  const Case cases[] = {
      {"a descriptor not open", CAPTURE + " --frames 3 --trace /dev/fd/7", "cannot write /dev/fd/7: Bad file descriptor"},
      {"a descriptor open for reading", CAPTURE + " --frames 3 --trace /dev/fd/0 < /dev/null",
       "cannot write /dev/fd/0: Bad file descriptor"},
      {"two outputs on standard output", CAPTURE + " --frames 3 --trace - --record /dev/stdout",
       "--trace - and --record /dev/stdout are the same file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string line = "cd " + shellQuoted(dir.string()) + " && " + c.command + " > printed 2> errors";
    int status = std::system(("bash -c " + shellQuoted(line)).c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_NE(readFile(dir / "errors").find(c.error), std::string::npos) << readFile(dir / "errors");
    EXPECT_EQ(readFile(dir / "printed"), "") << "the program ran";
  }
}

}  // namespace
