#include "x_server.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace window::testing_support {
namespace {

// A window that goes away while it is looked at is no reason to end the test.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

std::string readDisplayNumber(int descriptor, Clock::time_point deadline) {
  std::string text;
  while (Clock::now() < deadline) {
    char c;
    ssize_t n = read(descriptor, &c, 1);
    if (n == 1 && c == '\n') return text;
    if (n == 1) text += c;
    if (n == 0) break;
  }
  throw std::runtime_error("Xvfb did not start");
}

std::optional<std::string> titleOf(Display* display, ::Window window) {
  char* name = nullptr;
  if (!XFetchName(display, window, &name) || !name) return std::nullopt;
  std::string title = name;
  XFree(name);
  return title;
}

}  // namespace

XServer::XServer(int width, int height) {
  int numberPipe[2];
  if (pipe(numberPipe) != 0) throw std::runtime_error("cannot make a pipe");
  ChildOptions options;
  options.descriptor3 = numberPipe[1];
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = std::make_unique<Child>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
      options);
  close(numberPipe[1]);
  name_ = ":" + readDisplayNumber(numberPipe[0], Clock::now() + std::chrono::seconds(30));
  close(numberPipe[0]);
  XSetErrorHandler(ignoreErrors);
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) throw std::runtime_error("cannot open the display " + name_);
}

XServer::~XServer() {
  if (display_) XCloseDisplay(display_);
}

ChildOptions XServer::clientOptions() const {
  ChildOptions options;
  options.environment = {{"DISPLAY", name_}};
  return options;
}

std::string XServer::xdotool(const std::vector<std::string>& arguments, Clock::duration limit) const {
  std::vector<std::string> command = arguments;
  command.insert(command.begin(), "xdotool");
  Child xdotool(command, clientOptions());
  std::optional<int> status = xdotool.waitUntil(Clock::now() + limit);
  if (status == 0) return "";
  return "xdotool " + (status ? "ended with status " + std::to_string(*status) : std::string("did not end")) +
         ": " + xdotool.standardError();
}

std::optional<std::string> XServer::clipboard(Clock::duration limit) const {
  Child xclip({"xclip", "-out", "-selection", "clipboard", "-target", "UTF8_STRING"}, clientOptions());
  if (xclip.waitUntil(Clock::now() + limit) != 0) return std::nullopt;
  return xclip.standardOutput();
}

std::optional<::Window> XServer::findWindow(const std::string& title) {
  ::Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<::Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    auto name = titleOf(display_, children[i]);
    if (name && name->rfind(title, 0) == 0) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

std::optional<Capture> XServer::capture(::Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
  XImage* image = XGetImage(display_, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                            AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Capture capture;
  capture.width = attributes.width;
  capture.height = attributes.height;
  capture.pixels.resize(size_t(capture.width) * capture.height);
  for (int y = 0; y < capture.height; ++y)
    for (int x = 0; x < capture.width; ++x)
      capture.pixels[size_t(y) * capture.width + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
  XDestroyImage(image);
  return capture;
}

void XServer::requestClose(::Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void XServer::destroy(::Window window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

std::optional<std::string> XServer::property(::Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 4096, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) != Success || !data)
    return std::nullopt;
  std::optional<std::string> bytes;
  if (format == 8) bytes = std::string(reinterpret_cast<const char*>(data), count);
  XFree(data);
  return bytes;
}

}  // namespace window::testing_support
