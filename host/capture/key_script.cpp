#include "host/capture/key_script.h"

#include <array>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "files/excerpt.h"
#include "files/input_file.h"
#include "host/capture/numbers.h"
#include "host/capture/usage_error.h"

namespace capture {
namespace {

constexpr std::string_view UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";  // some editors begin a file with it

// The whole script, read against its limit; throws UsageError when it cannot
// be read (closed, a directory) or goes on past the limit (a device, an
// endless pipe).
std::string readScript(files::Input input, const std::string& name) {
  if (input.tooLong) {
    throw UsageError(name + " goes on past " + files::sizeName(KEY_SCRIPT_LIMIT) +
                     ", more than any key script holds");
  }
  if (input.error) throw UsageError("cannot read " + name + ": " + std::strerror(input.error));
  return std::move(input.bytes);
}

std::vector<std::string_view> wordsOf(std::string_view line) {
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> words;
  constexpr std::string_view SPACE = " \t\r\v\f";
  for (size_t at = line.find_first_not_of(SPACE); at != std::string_view::npos;
       at = line.find_first_not_of(SPACE, at)) {
    size_t end = std::min(line.find_first_of(SPACE, at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

class ScriptBuilder {
 public:
  explicit ScriptBuilder(std::string_view sourceName) : sourceName_(sourceName) {}

  void command(const std::vector<std::string_view>& words) {
    std::string_view verb = words.front();
    if (verb == "wait") {
      expectArgument(words, "a number of frames");
      auto frames = parseCount(words[1]);
      if (!frames) fail(files::excerpt(words[1]) + " is not a number of frames");
      advance(*frames);
    } else if (verb == "press") {
      press(keyArgument(words));
    } else if (verb == "release") {
      release(keyArgument(words));
    } else if (verb == "tap") {
      pc::Key key = keyArgument(words);
      press(key);
      advance(TAP_FRAMES);
      release(key);
    } else {
      fail("unknown command " + files::excerpt(verb) + " (wait, press, release or tap)");
    }
  }

  void nextLine() { ++line_; }
  KeyScript finish() { return std::move(script_); }

 private:
  [[noreturn]] void fail(const std::string& message) const {
    throw UsageError(std::string(sourceName_) + ":" + std::to_string(line_) + ": " + message);
  }

  void expectArgument(const std::vector<std::string_view>& words, const std::string& what) const {
    if (words.size() != 2) {
      fail(std::string(words.front()) + " takes one argument, " + what);
    }
  }

  pc::Key keyArgument(const std::vector<std::string_view>& words) const {
    expectArgument(words, "a key name");
    auto key = pc::keyByName(words[1]);
    if (!key) fail("unknown key " + files::excerpt(words[1]));
    return *key;
  }

  void advance(uint64_t frames) {
    if (frames > UINT64_MAX - script_.length) fail("the script runs past the last frame number");
    script_.length += frames;
  }

  void press(pc::Key key) {
    if (held_[unsigned(key)]) fail(std::string(pc::keyName(key)) + " is already pressed");
    held_[unsigned(key)] = true;
    script_.events.push_back({script_.length, key, true});
  }

  void release(pc::Key key) {
    if (!held_[unsigned(key)]) fail(std::string(pc::keyName(key)) + " is not pressed");
    held_[unsigned(key)] = false;
    script_.events.push_back({script_.length, key, false});
  }

  std::string_view sourceName_;
  unsigned line_ = 0;
  KeyScript script_;
  std::array<bool, pc::KEY_COUNT> held_{};
};

}  // namespace

KeyScript parseKeyScript(std::string_view text, std::string_view sourceName) {
  if (text.starts_with(UTF8_BYTE_ORDER_MARK)) text.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
  ScriptBuilder builder(sourceName);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    builder.nextLine();
    auto words = wordsOf(line);
    if (!words.empty()) builder.command(words);
  }
  return builder.finish();
}

KeyScript loadKeyScript(const std::string& path) {
  if (path == "-") {
    return parseKeyScript(readScript(files::readInput(STDIN_FILENO, KEY_SCRIPT_LIMIT),
                                     "the key script from standard input"),
                          "<stdin>");
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw UsageError("the key script " + path + " is a directory");
  }
  return parseKeyScript(readScript(files::readInput(path, KEY_SCRIPT_LIMIT), "the key script " + path), path);
}

}  // namespace capture
