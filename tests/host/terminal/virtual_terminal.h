// A terminal in memory (libvterm) that the painters' output is played into,
// to see what a real terminal would show.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/cp437.h"

namespace terminal::testing_support {

struct ShownCell {
  char32_t character;
  std::optional<uint32_t> foreground, background;  // 0xRRGGBB; nullopt: the terminal's default
};

class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns) : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks = {
        .damage = nullptr, .moverect = nullptr, .movecursor = nullptr, .settermprop = &settermprop,
        .bell = nullptr, .resize = nullptr, .sb_pushline = nullptr, .sb_popline = nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~VirtualTerminal() { vterm_free(vt_); }
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  ShownCell cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    ShownCell shown{cell.chars[0] ? char32_t(cell.chars[0]) : U' ', colour(cell.fg, true), colour(cell.bg, false)};
    return shown;
  }

  std::string row(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) pc::appendUtf8(text, cell(row, column).character);
    return text;
  }

  VTermPos cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &position);
    return position;
  }
  bool cursorVisible() const { return cursorVisible_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VirtualTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean;
    return 1;
  }

  std::optional<uint32_t> colour(VTermColor c, bool foreground) const {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return std::nullopt;
    vterm_screen_convert_color_to_rgb(screen_, &c);
    return uint32_t(c.rgb.red) << 16 | uint32_t(c.rgb.green) << 8 | c.rgb.blue;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, columns_;
  bool cursorVisible_ = true;
};

}  // namespace terminal::testing_support
