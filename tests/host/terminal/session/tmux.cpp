#include "tmux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace terminal::testing_support {
namespace {

using namespace std::chrono_literals;

constexpr auto TMUX_COMMAND_LIMIT = 10s;
constexpr auto POLL_INTERVAL = 50ms;

[[noreturn]] void becomeCommand(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                                int output, int error) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  int empty = open("/dev/null", O_RDONLY);
  dup2(empty, 0);
  dup2(output, 1);
  dup2(error, 2);
  closefrom(3);
  unsetenv("TMUX");
  for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void drain(int descriptor, std::string& into) {
  char buffer[4096];
  for (;;) {
    ssize_t n = read(descriptor, buffer, sizeof buffer);
    if (n <= 0) return;
    into.append(buffer, size_t(n));
  }
}

// A folder of the test's own for the server's socket, so nothing is left
// behind once it is removed.
std::filesystem::path socketFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorview-tmux-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the tmux socket");
  return pattern;
}

}  // namespace

Ran runCommand(const std::vector<std::string>& command, std::chrono::milliseconds limit,
               const std::vector<std::string>& environment) {
  int output[2], error[2];
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0) throw std::runtime_error("cannot make pipes");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) becomeCommand(command, environment, output[1], error[1]);
  close(output[1]);
  close(error[1]);
  fcntl(output[0], F_SETFL, O_NONBLOCK);
  fcntl(error[0], F_SETFL, O_NONBLOCK);
  Ran ran;
  Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    drain(output[0], ran.output);
    drain(error[0], ran.error);
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
      ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    if (Clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      break;
    }
    pollfd fds[2] = {{output[0], POLLIN, 0}, {error[0], POLLIN, 0}};
    poll(fds, 2, 10);
  }
  drain(output[0], ran.output);
  drain(error[0], ran.error);
  close(output[0]);
  close(error[0]);
  return ran;
}

bool Tmux::available() { return runCommand({"tmux", "-V"}, 5s).status == 0; }

Tmux::Tmux(unsigned columns, unsigned rows, const std::string& shell)
    : folder_(socketFolder()), socket_((folder_ / "socket").string()) {
  std::string command = std::string("exec env PS1='") + PROMPT + "' QUORVIEW_HOST=terminal " + shell;
  Ran started = tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), command});
  if (started.status != 0) throw std::runtime_error("tmux did not start: " + started.error);
  tmux({"set-option", "-g", "status", "off"});
  resize(columns, rows);
}

Tmux::~Tmux() {
  tmux({"kill-server"});
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

Ran Tmux::tmux(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"tmux", "-u", "-S", socket_, "-f", "/dev/null"});
  return runCommand(arguments, TMUX_COMMAND_LIMIT, {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
}

void Tmux::type(const std::string& text) { tmux({"send-keys", "-l", text}); }

void Tmux::keys(const std::vector<std::string>& names) {
  std::vector<std::string> arguments{"send-keys"};
  arguments.insert(arguments.end(), names.begin(), names.end());
  tmux(arguments);
}

void Tmux::resize(unsigned columns, unsigned rows) {
  tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string Tmux::screen(bool withColours) {
  std::vector<std::string> arguments{"capture-pane", "-p"};
  if (withColours) arguments.push_back("-e");
  return tmux(arguments).output;
}

std::vector<std::string> Tmux::lines(bool withColours) {
  std::vector<std::string> lines;
  std::istringstream in(screen(withColours));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Tmux::waitFor(const std::function<bool(const std::string&)>& wanted, std::chrono::milliseconds limit,
                   bool withColours) {
  Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (wanted(screen(withColours))) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

bool Tmux::waitForText(const std::string& text, std::chrono::milliseconds limit) {
  return waitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, limit);
}

bool Tmux::alternateScreen() { return tmux({"display-message", "-p", "#{alternate_on}"}).output.starts_with("1"); }

std::optional<pid_t> Tmux::foregroundProgram() {
  std::string shell = tmux({"display-message", "-p", "#{pane_pid}"}).output;
  if (shell.empty()) return std::nullopt;
  pid_t pid = std::stoi(shell);
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = 0;
  if (children >> child) return child;
  return std::nullopt;
}

}  // namespace terminal::testing_support
