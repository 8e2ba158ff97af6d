#include "host/terminal/probe.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace terminal {
namespace {

using Kind = InputEvent::Kind;
using Clock = std::chrono::steady_clock;

constexpr unsigned SIXEL_ATTRIBUTE = 4;
constexpr unsigned SYNCHRONIZED_MODE = 2026;
constexpr unsigned MODE_SET = 1, MODE_RESET = 2;
constexpr std::string_view KEYBOARD_QUERY = "\x1b[?u";
constexpr std::string_view SYNCHRONIZED_QUERY = "\x1b[?2026$p";
constexpr std::string_view GRAPHICS_QUERY = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view CELL_SIZE_QUERY = "\x1b[16t";
constexpr std::string_view NAME_QUERY = "\x1b[>0q";
constexpr std::string_view ALLOWED_FEATURES_QUERY = "\x1b]60\x1b\\";
constexpr std::string_view CLIPBOARD_QUERY = "\x1b]52;c;?\x1b\\";
constexpr std::string_view DEVICE_ATTRIBUTES_QUERY = "\x1b[c";

}  // namespace

std::string capabilityQueries(const char* term, const char* tmux) {
  std::string queries(KEYBOARD_QUERY);
  queries += SYNCHRONIZED_QUERY;
  // The Linux console shows no pixels, and has no strings to ignore.
  if (!(term && std::string_view(term) == "linux")) {
    if (!insideMultiplexer(term, tmux)) {
      queries += GRAPHICS_QUERY;
      queries += ALLOWED_FEATURES_QUERY;
    }
    queries += CELL_SIZE_QUERY;
    queries += NAME_QUERY;
  }
  queries += DEVICE_ATTRIBUTES_QUERY;
  return queries;
}

bool insideMultiplexer(const char* term, const char* tmux) {
  std::string_view name = term ? term : "";
  return (tmux && *tmux) || name.starts_with("screen") || name.starts_with("tmux");
}

// Only tmux is asked what its clipboard holds: it answers from its own paste
// buffers, and only where it lets programs set them, while a terminal
// emulator would ask its user's leave to read the desktop's clipboard, or
// read it out.
std::string followUpQueries(const Capabilities& capabilities) {
  if (!capabilities.name.starts_with("tmux ")) return {};
  return std::string(CLIPBOARD_QUERY) + std::string(DEVICE_ATTRIBUTES_QUERY);
}

bool takeReply(const InputEvent& event, Capabilities& capabilities) {
  switch (event.kind) {
    case Kind::KeyboardFlags: capabilities.keyboardProtocol = true; return true;
    case Kind::GraphicsReply: capabilities.kittyGraphics = event.text == "OK"; return true;
    case Kind::CellPixels:
      capabilities.cellHeight = event.values.at(0);
      capabilities.cellWidth = event.values.at(1);
      return true;
    case Kind::ModeReport:
      if (event.values.at(0) == SYNCHRONIZED_MODE) {
        unsigned state = event.values.at(1);
        capabilities.synchronizedUpdates = state == MODE_SET || state == MODE_RESET;
      }
      return true;
    case Kind::TerminalName: capabilities.name = event.text; return true;
    case Kind::AllowedFeatures: capabilities.allowedFeatures = event.text; return true;
    case Kind::ClipboardReply: capabilities.clipboardAnswered = true; return true;
    case Kind::DeviceAttributes:
      capabilities.answered = true;
      capabilities.sixel = std::find(event.values.begin() + std::min<size_t>(1, event.values.size()),
                                     event.values.end(), SIXEL_ATTRIBUTE) != event.values.end();
      return true;
    default: return false;
  }
}

namespace {

// Sends `queries` and reads the replies into `capabilities` until the
// device attributes come back (true) or the deadline passes.
bool ask(Tty& tty, InputDecoder& decoder, std::string_view queries, Clock::time_point deadline,
         Capabilities& capabilities, std::vector<InputEvent>& other) {
  if (!tty.write(queries)) return false;
  std::vector<InputEvent> events;
  for (bool answered = false; !answered;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !tty.waitForInput(left)) return false;
    events.clear();
    decoder.feed(tty.read(), events);
    for (const InputEvent& event : events) {
      if (!takeReply(event, capabilities)) other.push_back(event);
      answered = answered || event.kind == Kind::DeviceAttributes;
    }
  }
  return true;
}

}  // namespace

Capabilities probeTerminal(Tty& tty, InputDecoder& decoder, std::vector<InputEvent>& other,
                           std::chrono::milliseconds limit) {
  Capabilities capabilities;
  Clock::time_point deadline = Clock::now() + limit;
  std::string queries = capabilityQueries(std::getenv("TERM"), std::getenv("TMUX"));
  if (!ask(tty, decoder, queries, deadline, capabilities, other)) return capabilities;
  std::string more = followUpQueries(capabilities);
  if (!more.empty()) ask(tty, decoder, more, deadline, capabilities, other);
  return capabilities;
}

std::optional<PixelProtocol> pixelProtocol(const Capabilities& capabilities) {
  if (capabilities.kittyGraphics) return PixelProtocol::Kitty;
  if (capabilities.sixel) return PixelProtocol::Sixel;
  return std::nullopt;
}

void cellPixels(const Capabilities& capabilities, const TerminalSize& size, unsigned* width, unsigned* height) {
  if (size.pixelWidth && size.pixelHeight && size.columns && size.rows) {
    *width = size.pixelWidth / size.columns;
    *height = size.pixelHeight / size.rows;
  } else {
    *width = capabilities.cellWidth;
    *height = capabilities.cellHeight;
  }
}

}  // namespace terminal
