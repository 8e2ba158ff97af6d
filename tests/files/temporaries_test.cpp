// The temporary files outputs are written under, when a run does not end by
// itself: a signal that ends it removes them first, and what SIGKILL leaves
// (nothing can clean up after it) is named by the next run that writes the
// same output, and left alone, since that run may still be writing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using files_test::readFile;

// The temporary files under `folder`, by their names relative to it. A run
// may be renaming them meanwhile: a name is taken as listed, never looked up.
std::vector<std::string> temporariesIn(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code vanished;
  for (fs::recursive_directory_iterator entry(folder, vanished), end; !vanished && entry != end;
       entry.increment(vanished)) {
    if (entry->path().filename().string().find(".part-") != std::string::npos) {
      found.push_back(entry->path().lexically_relative(folder).string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

class Temporaries : public files_test::ScratchFolderTest {
 protected:
  // Starts a long recording in the scratch folder, with the signals as this
  // process has them, and waits until its temporary files are there. Its
  // script waits out the frame limit: without one the run would end by
  // itself once the menu waits for a key, which a busy machine may let it
  // reach before the test has seen its files.
  pid_t startLongRun() {
    std::ofstream(dir / "long.keys") << "wait 100000\n";
    pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      int errors = ::open("errors", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(errors, STDERR_FILENO);
      int nothing = ::open("/dev/null", O_WRONLY);
      ::dup2(nothing, STDOUT_FILENO);
      ::execl(QUORVIEW_CAPTURE, QUORVIEW_CAPTURE, "--keys", "long.keys", "--trace", "run.jsonl", "--record", "run.webp",
              "--png", "shots", "--at", "0-100000", nullptr);
      ::_exit(127);
    }
    // However long a busy machine takes to start it.
    while (temporariesIn(dir).size() < 2) {
      int status;
      if (::waitpid(child, &status, WNOHANG) == child) {
        ADD_FAILURE() << "the run ended before it wrote: " << readFile(dir / "errors");
        return -1;
      }
      std::this_thread::sleep_for(5ms);
    }
    return child;
  }
};

TEST_F(Temporaries, AreRemovedWhenASignalEndsTheRun) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::ofstream(dir / "run.jsonl") << "kept";
    pid_t run = startLongRun();
    ASSERT_GT(run, 0);
    ASSERT_EQ(::kill(run, signal), 0);
    int status;
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    // As the shell sees it: status 128 + N.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(temporariesIn(dir), std::vector<std::string>{});
    EXPECT_EQ(readFile(dir / "run.jsonl"), "kept");
    EXPECT_EQ(readFile(dir / "errors"), "");
  }
}

TEST_F(Temporaries, LeftBySigkillAreNamedByTheNextRunAndKept) {
  pid_t run = startLongRun();
  ASSERT_GT(run, 0);
  ASSERT_EQ(::kill(run, SIGKILL), 0);
  ASSERT_EQ(::waitpid(run, nullptr, 0), run);
  std::vector<std::string> left = temporariesIn(dir);
  std::vector<std::string> named;  // the trace's and the recording's, not a picture's
  for (const std::string& name : left) {
    if (!name.starts_with("shots")) named.push_back(name);
  }
  ASSERT_EQ(named.size(), 2u);

  std::string again = "cd '" + dir.string() + "' && '" QUORVIEW_CAPTURE "' --frames 3 --trace run.jsonl --record "
                      "run.webp > /dev/null 2> errors";
  ASSERT_EQ(std::system(again.c_str()), 0);
  EXPECT_EQ(readFile(dir / "errors"),
            "quorview-capture: an earlier run that did not finish left 2 temporary files beside the outputs, kept in "
            "case it still writes: " + named[0] + ", " + named[1] + "\n");
  EXPECT_EQ(temporariesIn(dir), left);

  std::string elsewhere = "cd '" + dir.string() + "' && '" QUORVIEW_CAPTURE "' --frames 3 --trace other.jsonl "
                          "> /dev/null 2> errors";
  ASSERT_EQ(std::system(elsewhere.c_str()), 0);
  EXPECT_EQ(readFile(dir / "errors"), "") << "a run that writes other outputs has nothing to say of them";
}

TEST_F(Temporaries, OfTheScreenToolLeftByAnotherRunAreNamed) {
  std::ofstream(dir / ".menu.bin.part-Ab12Cd") << "another run's";
  std::string command = "cd '" + dir.string() + "' && '" SCREEN_TOOL "' export '" QUORVIEW_SOURCE_DIR
                        "/content/screens/menu.screen' menu.bin 2> errors";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readFile(dir / "errors"),
            "quorview-screen: an earlier run that did not finish left a temporary file beside the outputs, kept in "
            "case it still writes: .menu.bin.part-Ab12Cd\n");
  EXPECT_EQ(readFile(dir / ".menu.bin.part-Ab12Cd"), "another run's");
}

}  // namespace
