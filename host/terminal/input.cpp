#include "host/terminal/input.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace terminal {
namespace {

using pc::Key;

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';
constexpr char CTRL_C = '\x03';
constexpr char CTRL_T = '\x14';
constexpr char CTRL_Z = '\x1a';
constexpr size_t LONGEST_SEQUENCE = 64;    // a longer one is garbage: dropped whole
constexpr size_t LONGEST_STRING = 4096;    // a reply string's body kept, at most
constexpr int ABSENT = -1;

// Kitty's numbers for the keys that have no character of their own.
constexpr unsigned KITTY_KEYPAD_0 = 57399, KITTY_KEYPAD_ENTER = 57414;
constexpr unsigned KITTY_KEYPAD_LEFT = 57417;
constexpr unsigned KITTY_LEFT_SHIFT = 57441, KITTY_LEFT_CONTROL = 57442, KITTY_LEFT_ALT = 57443;
constexpr unsigned KITTY_RIGHT_SHIFT = 57447;
constexpr unsigned MODIFIER_CTRL = 4;  // in (modifiers - 1)
constexpr unsigned CODE_C = 'c', CODE_T = 't', CODE_Z = 'z';

// Kitty's keypad keys from KEYPAD_0 on: the digits, then . / * - + (Enter
// apart), as the keys of a keypad with NumLock off.
constexpr Key KEYPAD_KEYS[] = {Key::KpInsert, Key::KpEnd,    Key::KpDown,     Key::KpPgDn,  Key::KpLeft,
                               Key::Kp5,      Key::KpRight,  Key::KpHome,     Key::KpUp,    Key::KpPgUp,
                               Key::KpDelete, Key::KpDivide, Key::KpMultiply, Key::KpMinus, Key::KpPlus};
// Kitty's keypad navigation keys, from KEYPAD_LEFT on, up to its Begin (the 5).
constexpr Key KEYPAD_NAVIGATION[] = {Key::KpLeft, Key::KpRight, Key::KpUp,     Key::KpDown,   Key::KpPgUp,
                                     Key::KpPgDn, Key::KpHome,  Key::KpEnd,    Key::KpInsert, Key::KpDelete,
                                     Key::Kp5};

std::optional<Key> letterOrDigit(unsigned c) {
  if (c >= 'a' && c <= 'z') return Key(unsigned(Key::A) + (c - 'a'));
  if (c >= 'A' && c <= 'Z') return Key(unsigned(Key::A) + (c - 'A'));
  if (c >= '0' && c <= '9') return Key(unsigned(Key::Digit0) + (c - '0'));
  return std::nullopt;
}

std::optional<Key> controlKey(unsigned c) {
  switch (c) {
    case 27: return Key::Esc;
    case '\r': case '\n': return Key::Enter;
    case '\t': return Key::Tab;
    case 127: case '\b': return Key::Backspace;
    case ' ': return Key::Space;
    default: return std::nullopt;
  }
}

// CSI code u: a key by its Unicode code point or kitty's own number.
std::optional<Key> kittyKey(unsigned code) {
  if (auto key = controlKey(code)) return key;
  if (auto key = letterOrDigit(code)) return key;
  if (code >= KITTY_KEYPAD_0 && code < KITTY_KEYPAD_0 + std::size(KEYPAD_KEYS)) return KEYPAD_KEYS[code - KITTY_KEYPAD_0];
  if (code == KITTY_KEYPAD_ENTER) return Key::KpEnter;
  if (code >= KITTY_KEYPAD_LEFT && code < KITTY_KEYPAD_LEFT + std::size(KEYPAD_NAVIGATION))
    return KEYPAD_NAVIGATION[code - KITTY_KEYPAD_LEFT];
  switch (code) {
    case KITTY_LEFT_SHIFT: return Key::LShift;
    case KITTY_RIGHT_SHIFT: return Key::RShift;
    case KITTY_LEFT_CONTROL: return Key::LCtrl;
    case KITTY_LEFT_ALT: return Key::LAlt;
    default: return std::nullopt;
  }
}

// CSI 1 ; modifiers X and SS3 X.
std::optional<Key> letterFinal(char final) {
  switch (final) {
    case 'A': return Key::Up;
    case 'B': return Key::Down;
    case 'C': return Key::Right;
    case 'D': return Key::Left;
    case 'H': return Key::Home;
    case 'F': return Key::End;
    case 'P': return Key::F1;
    case 'Q': return Key::F2;
    case 'S': return Key::F4;
    default: return std::nullopt;
  }
}

// CSI number ; modifiers ~
std::optional<Key> tildeKey(int number) {
  switch (number) {
    case 1: case 7: return Key::Home;
    case 2: return Key::Insert;
    case 3: return Key::Delete;
    case 4: case 8: return Key::End;
    case 5: return Key::PgUp;
    case 6: return Key::PgDn;
    case 11: return Key::F1;
    case 12: return Key::F2;
    case 13: return Key::F3;
    case 14: return Key::F4;
    case 15: return Key::F5;
    case 17: return Key::F6;
    case 18: return Key::F7;
    case 19: return Key::F8;
    case 20: return Key::F9;
    case 21: return Key::F10;
    case 23: return Key::F11;
    case 24: return Key::F12;
    default: return std::nullopt;
  }
}

struct Csi {
  char prefix = 0;             // one of < = > ?, or none
  std::string intermediates;   // 20h..2Fh
  std::vector<std::vector<int>> parameters;  // ';'-separated, each ':'-separated; ABSENT where empty

  int at(size_t index, size_t sub = 0, int fallback = ABSENT) const {
    if (index >= parameters.size() || sub >= parameters[index].size()) return fallback;
    int value = parameters[index][sub];
    return value == ABSENT ? fallback : value;
  }
};

Csi parseCsi(std::string_view body) {
  Csi csi;
  if (!body.empty() && body.front() >= '<' && body.front() <= '?') {
    csi.prefix = body.front();
    body.remove_prefix(1);
  }
  while (!body.empty() && body.back() >= 0x20 && body.back() <= 0x2F) {
    csi.intermediates.insert(csi.intermediates.begin(), body.back());
    body.remove_suffix(1);
  }
  if (body.empty()) return csi;
  csi.parameters.emplace_back(1, ABSENT);
  for (char c : body) {
    auto& parameter = csi.parameters.back();
    if (c == ';') {
      csi.parameters.emplace_back(1, ABSENT);
    } else if (c == ':') {
      parameter.push_back(ABSENT);
    } else if (c >= '0' && c <= '9') {
      int& value = parameter.back();
      int digit = c - '0';
      value = value == ABSENT ? digit : (value > 1'000'000 ? value : value * 10 + digit);
    }
  }
  return csi;
}

std::vector<unsigned> allValues(const Csi& csi) {
  std::vector<unsigned> values;
  for (size_t i = 0; i < csi.parameters.size(); ++i) values.push_back(unsigned(csi.at(i, 0, 0)));
  return values;
}

InputEvent reply(InputEvent::Kind kind, std::vector<unsigned> values = {}) {
  InputEvent event;
  event.kind = kind;
  event.values = std::move(values);
  return event;
}

InputEvent typed(Key key, bool shifted = false) {
  InputEvent event;
  event.key = key;
  event.shifted = shifted;
  return event;
}

}  // namespace

void InputDecoder::feed(std::string_view bytes, std::vector<InputEvent>& events) {
  for (char c : bytes) {
    switch (state_) {
      case State::Ground: ground(c, events); break;
      case State::Escape: escape(c, events); break;
      case State::Csi:
        if (c >= 0x40 && c <= 0x7E) {
          state_ = State::Ground;
          if (!overlong_) finishCsi(c, events);
        } else if (c >= 0x20 && c <= 0x3F) {
          if (sequence_.size() < LONGEST_SEQUENCE) sequence_ += c;
          else overlong_ = true;
        } else {
          state_ = c == ESC ? State::Escape : State::Ground;
        }
        break;
      case State::Ss3:
        state_ = State::Ground;
        if (c == 'M') {
          events.push_back(typed(Key::KpEnter));
        } else if (c == 'R') {
          events.push_back(typed(Key::F3));
        } else if (auto key = letterFinal(c)) {
          events.push_back(typed(*key));
        }
        break;
      case State::String:
        if (c == ESC) {
          state_ = State::StringEscape;
        } else if (c == BEL) {
          state_ = State::Ground;
          finishString(events);
        } else if (sequence_.size() < LONGEST_STRING) {
          sequence_ += c;
        }
        break;
      case State::StringEscape:
        state_ = State::Ground;
        finishString(events);
        if (c != '\\') {
          state_ = State::Escape;
          escape(c, events);
        }
        break;
    }
  }
  if (state_ == State::Escape) {  // nothing came after it: the key itself
    state_ = State::Ground;
    events.push_back(typed(Key::Esc));
  }
}

void InputDecoder::ground(char c, std::vector<InputEvent>& events) {
  unsigned byte = static_cast<unsigned char>(c);
  if (c == ESC) {
    state_ = State::Escape;
  } else if (c == CTRL_C) {
    events.push_back(reply(InputEvent::Kind::Interrupt));
  } else if (c == CTRL_Z) {
    events.push_back(reply(InputEvent::Kind::Suspend));
  } else if (c == CTRL_T) {
    events.push_back(reply(InputEvent::Kind::CopyText));
  } else if (auto key = controlKey(byte)) {
    events.push_back(typed(*key));
  } else if (auto key = letterOrDigit(byte)) {
    events.push_back(typed(*key, c >= 'A' && c <= 'Z'));
  }
}

void InputDecoder::escape(char c, std::vector<InputEvent>& events) {
  sequence_.clear();
  overlong_ = false;
  switch (c) {
    case '[': state_ = State::Csi; return;
    case 'O': state_ = State::Ss3; return;
    case '_': case 'P': case ']': case '^': case 'X':
      state_ = State::String;
      stringKind_ = c;
      return;
    case ESC:
      events.push_back(typed(Key::Esc));
      return;
    default:  // Alt with a key: the key
      state_ = State::Ground;
      ground(c, events);
  }
}

void InputDecoder::finishCsi(char final, std::vector<InputEvent>& events) {
  Csi csi = parseCsi(sequence_);
  using Kind = InputEvent::Kind;
  if (csi.prefix == '?') {
    if (final == 'u' && csi.intermediates.empty()) events.push_back(reply(Kind::KeyboardFlags, {unsigned(csi.at(0, 0, 0))}));
    if (final == 'c' && csi.intermediates.empty()) events.push_back(reply(Kind::DeviceAttributes, allValues(csi)));
    if (final == 'y' && csi.intermediates == "$")
      events.push_back(reply(Kind::ModeReport, {unsigned(csi.at(0, 0, 0)), unsigned(csi.at(1, 0, 0))}));
    return;
  }
  if (csi.prefix || !csi.intermediates.empty()) return;

  std::optional<Key> key;
  switch (final) {
    case 't':
      if (csi.at(0) == 6) events.push_back(reply(Kind::CellPixels, {unsigned(csi.at(1, 0, 0)), unsigned(csi.at(2, 0, 0))}));
      return;
    case 'I':
      events.push_back(reply(Kind::FocusIn));
      return;
    case 'O':
      events.push_back(reply(Kind::FocusOut));
      return;
    case 'u': key = kittyKey(unsigned(csi.at(0, 0, 0))); break;
    case '~': key = tildeKey(csi.at(0)); break;
    case 'Z': key = Key::Tab; break;
    default: key = letterFinal(final); break;
  }

  int event = csi.at(1, 1);
  unsigned modifiers = unsigned(csi.at(1, 0, 1)) - 1;
  bool press = event == ABSENT || event == 1;
  if (final == 'u' && csi.at(0) == int(CODE_C) && (modifiers & MODIFIER_CTRL)) {
    if (event != 3) events.push_back(reply(Kind::Interrupt));
    return;
  }
  if (final == 'u' && csi.at(0) == int(CODE_Z) && (modifiers & MODIFIER_CTRL)) {
    if (press) events.push_back(reply(Kind::Suspend));  // once, however long it is held
    return;
  }
  if (final == 'u' && csi.at(0) == int(CODE_T) && (modifiers & MODIFIER_CTRL)) {
    if (press) events.push_back(reply(Kind::CopyText));
    return;
  }
  if (!key) return;
  InputEvent decoded = typed(*key, final == 'Z');
  if (event != ABSENT || eventTypes_) {
    decoded.action = press ? KeyAction::Press : event == 2 ? KeyAction::Repeat : KeyAction::Release;
    decoded.shifted = false;
  }
  events.push_back(decoded);
}

void InputDecoder::finishString(std::vector<InputEvent>& events) {
  std::string_view body = sequence_;
  auto replyWith = [&](InputEvent::Kind kind, std::string_view text) {
    InputEvent event = reply(kind);
    event.text = text;
    events.push_back(std::move(event));
  };
  if (stringKind_ == '_' && body.starts_with('G')) {
    size_t semicolon = body.find(';');
    replyWith(InputEvent::Kind::GraphicsReply, semicolon == body.npos ? std::string_view() : body.substr(semicolon + 1));
  } else if (stringKind_ == 'P' && body.starts_with(">|")) {
    replyWith(InputEvent::Kind::TerminalName, body.substr(2));
  } else if (stringKind_ == ']' && (body == "60" || body.starts_with("60;"))) {
    replyWith(InputEvent::Kind::AllowedFeatures, body.substr(std::min<size_t>(3, body.size())));
  } else if (stringKind_ == ']' && body.starts_with("52;")) {
    replyWith(InputEvent::Kind::ClipboardReply, {});  // what the clipboard holds is not the host's to keep
  }
}

}  // namespace terminal
