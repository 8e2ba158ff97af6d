#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace window::testing_support {
namespace {

void readAvailable(int descriptor, std::string& into) {
  if (descriptor < 0) return;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(descriptor, buffer, sizeof buffer);
    if (n <= 0) return;
    into.append(buffer, size_t(n));
  }
}

[[noreturn]] void becomeChild(const std::vector<std::string>& command, const ChildOptions& options, int output,
                              int error) {
  setsid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (options.terminal >= 0) {
    ioctl(options.terminal, TIOCSCTTY, 0);
    dup2(options.terminal, 0);
    dup2(options.terminal, 1);
    dup2(options.terminal, 2);
  } else {
    int empty = open("/dev/null", O_RDONLY);
    dup2(empty, 0);
    dup2(output, 1);
    dup2(error, 2);
  }
  if (options.descriptor3 >= 0) dup2(options.descriptor3, 3);
  closefrom(options.descriptor3 >= 0 ? 4 : 3);
  for (const auto& [name, value] : options.environment) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  std::vector<char*> argv;
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

Child::Child(const std::vector<std::string>& command, const ChildOptions& options) {
  int output[2] = {-1, -1}, error[2] = {-1, -1};
  if (options.terminal < 0 && (pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0))
    throw std::runtime_error("cannot make pipes");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot fork");
  if (pid_ == 0) becomeChild(command, options, output[1], error[1]);
  if (options.terminal < 0) {
    close(output[1]);
    close(error[1]);
    output_ = output[0];
    error_ = error[0];
    fcntl(output_, F_SETFL, O_NONBLOCK);
    fcntl(error_, F_SETFL, O_NONBLOCK);
  }
}

Child::~Child() {
  kill(-pid_, SIGKILL);
  if (!status_) waitpid(pid_, nullptr, 0);
  if (output_ >= 0) close(output_);
  if (error_ >= 0) close(error_);
}

std::optional<int> Child::status() {
  drain();
  if (status_) return status_;
  int raw = 0;
  if (waitpid(pid_, &raw, WNOHANG) != pid_) return std::nullopt;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  drain();
  return status_;
}

std::optional<int> Child::waitUntil(Clock::time_point deadline) {
  while (!status() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return status();
}

bool Child::sessionGone() const { return kill(-pid_, 0) != 0 && errno == ESRCH; }

void Child::drain() {
  readAvailable(output_, outputText_);
  readAvailable(error_, errorText_);
}

const std::string& Child::standardOutput() {
  drain();
  return outputText_;
}

const std::string& Child::standardError() {
  drain();
  return errorText_;
}

std::string outputOf(const std::vector<std::string>& command, Clock::duration limit) {
  Child child(command);
  child.waitUntil(Clock::now() + limit);
  return child.standardOutput();
}

std::filesystem::path makeFolder(const std::string& what) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("quorview-" + what + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder");
  return pattern;
}

}  // namespace window::testing_support
