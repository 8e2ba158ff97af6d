// The window benchmark's other X client: it types at the window through
// XTest, as a keyboard would, and reads back a strip of what the window
// shows. Apart, so that X's names stay out of the benchmark's own code.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

class XClient {
 public:
  enum class Arrow { Up, Down };

  // Not ok() where the window is no X window.
  explicit XClient(SDL_Window* window);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool ok() const { return display_ != nullptr; }

  // A strip of the description row, where the first frame of a glide moves
  // the text five characters.
  std::vector<uint32_t> strip();
  void key(Arrow arrow, bool press);

 private:
  void* display_ = nullptr;
  uint64_t window_ = 0;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};
