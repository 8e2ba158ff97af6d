// A program run as the terminal host on a pseudo-terminal of its own, for a
// test or a benchmark that plays the terminal: the program leads a session
// whose controlling terminal is the pty, dies with whoever started it and is
// killed when this goes; the master side is left non-blocking for reading
// what it sends and writing what the terminal answers.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testing_support {

class PtyProgram {
 public:
  // Starts `program` with `arguments` on a pty of `size`, with TERM set to
  // `term`; started() says whether a pty was had.
  PtyProgram(const char* program, const winsize& size, const char* term = "xterm-256color",
             std::vector<std::string> arguments = {}) {
    std::vector<char*> argv = {const_cast<char*>(program)};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    winsize asked = size;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &asked) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
      closefrom(3);
      setenv("QUORVIEW_HOST", "terminal", 1);
      setenv("TERM", term, 1);
      execv(program, argv.data());
      _exit(127);
    }
    close(slave);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  bool started() const { return pid_ > 0; }
  int master() const { return master_; }
  pid_t pid() const { return pid_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

}  // namespace testing_support
