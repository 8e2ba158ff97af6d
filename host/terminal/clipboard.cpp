#include "host/terminal/clipboard.h"

#include <glib.h>

namespace terminal {
namespace {

constexpr std::string_view XTERM_WINDOW_OPERATIONS = "allowWindowOps";

bool listed(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (list.substr(0, comma) == item) return true;
    list.remove_prefix(comma == list.npos ? list.size() : comma + 1);
  }
  return false;
}

}  // namespace

ClipboardRoute clipboardRoute(const Capabilities& capabilities, std::string_view term) {
  using enum ClipboardAccess;
  const std::string& name = capabilities.name;
  if (term == "linux") return {Refused, "the Linux console"};
  if (name.starts_with("tmux ")) return {capabilities.clipboardAnswered ? Allowed : Refused, "tmux"};
  if (name.starts_with("kitty(")) return {Allowed, "kitty"};
  // xterm refuses by default; a person may allow it all (allowWindowOps,
  // which xterm says), or only the clipboard (SetSelection left out of
  // disallowedWindowOps, which it does not say).
  if (name.starts_with("XTerm(")) {
    bool allowed = capabilities.allowedFeatures && listed(*capabilities.allowedFeatures, XTERM_WINDOW_OPERATIONS);
    return {allowed ? Allowed : Unsure, "xterm"};
  }
  return {Unsure, ""};
}

std::string clipboardSequence(std::string_view text) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string sequence = "\x1b]52;c;";
  sequence += encoded;
  sequence += "\x1b\\";
  g_free(encoded);
  return sequence;
}

std::string copyNote(const ClipboardRoute& route, std::string_view what) {
  std::string subject(what);
  switch (route.access) {
    case ClipboardAccess::Allowed: return subject + " copied to the clipboard as text";
    case ClipboardAccess::Refused:
      if (route.name == "tmux") return "Not copied: tmux lets programs set its clipboard only with set-clipboard on";
      return "Not copied: " + std::string(route.name) + " has no clipboard for programs";
    case ClipboardAccess::Unsure:
      if (route.name == "xterm") return subject + " sent to xterm's clipboard; by default xterm refuses it (allowWindowOps)";
      return subject + " sent to the terminal's clipboard: it is there if the terminal allows it";
  }
  return subject;
}

}  // namespace terminal
