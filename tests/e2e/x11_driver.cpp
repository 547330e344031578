/*
 * Wraps one Xlib connection and acts on it as a user would. Windows are found by their
 * _NET_WM_NAME among the root's viewable children, polling until a deadline. Input goes through
 * XTEST at root coordinates translated from the window's own, with short pauses so the program
 * sees each step. Closing sends WM_DELETE_WINDOW as a window manager does, and pictures are read
 * with XGetImage and written through QImage. connect() must succeed before any other call, since
 * every method uses its display.
 */
#include "tests/e2e/x11_driver.hpp"

// Qt before Xlib, whose macros (Status, None, ...) clash with Qt's names.
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <thread>
#include <vector>

namespace x11 {

namespace {

// Gives the program under test time to handle the events just flushed before the next ones arrive.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// Windows come and go while the driver looks at them: a request about a window that has
// just gone fails, and the driver reads that failure from the call's result instead.
int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

struct Driver::Connection {
  explicit Connection(Display* d) : display(d) {}
  ~Connection() { XCloseDisplay(display); }
  Display* display;
};

std::unique_ptr<Driver> Driver::connect(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return nullptr;
  // The handler is process-wide, so errors from every Xlib connection in this process are ignored
  // from here on.
  XSetErrorHandler(ignore_error);
  auto connection = std::make_unique<Connection>(display);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Returning here destroys the Connection, which closes the display.
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) return nullptr;
  return std::unique_ptr<Driver>(new Driver(std::move(connection)));
}

Driver::Driver(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
Driver::~Driver() = default;

namespace {

std::string window_title(Display* display, Window window) {
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // Asks for at most 1024 32-bit units of the property, typed UTF8_STRING; a window whose title is
  // set only in another property or type reads as an empty title.
  if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8_string, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return title;
}

Window find_window(Display* display, const std::string& title) {
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) {
    // Only direct children of the root are searched, and the first viewable match in XQueryTree's
    // order wins.
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable && window_title(display, children[i]) == title) {
        found = children[i];
      }
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

WindowId Driver::wait_for_window(const std::string& title, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const Window window = find_window(connection_->display, title)) return window;
    // The deadline is checked after a search, so even a zero timeout searches once.
    if (std::chrono::steady_clock::now() > deadline) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool Driver::has_window(const std::string& title) {
  return find_window(connection_->display, title) != 0;
}

void Driver::click(WindowId window, int x, int y) {
  Display* display = connection_->display;
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  int root_x = 0, root_y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &root_x, &root_y,
                        &child);
  // The pointer is moved first and given a pause, so the press and release land on the control
  // under (x, y).
  XTestFakeMotionEvent(display, DefaultScreen(display), root_x, root_y, CurrentTime);
  XFlush(display);
  pause();
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  pause();
}

void Driver::type(const std::string& text) {
  Display* display = connection_->display;
  for (char c : text) {
    const char name[2] = {c, '\0'};
    // Keysym names for punctuation are words, so "-" alone finds no keysym and is mapped by hand;
    // digits and letters are their own names.
    const KeySym symbol = c == '-' ? XK_minus : XStringToKeysym(name);
    const KeyCode code = XKeysymToKeycode(display, symbol);
    // Characters with no keycode on this server are skipped without notice.
    if (code == 0) continue;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    pause();
  }
}

void Driver::close(WindowId window) {
  Display* display = connection_->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With NoEventMask the event goes to the client that created the window; whether the window
  // closes is up to that program.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

bool Driver::save_picture(WindowId window, const std::string& png_path) {
  Display* display = connection_->display;
  XWindowAttributes attributes;
  // A window that has gone fails here, since the error handler makes the request return zero
  // instead of aborting.
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height,
                            AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      // Each pixel value is taken as 0xRRGGBB and forced opaque, matching the 24-bit screen the
      // virtual display creates.
      picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
    }
  }
  XDestroyImage(image);
  return picture.save(QString::fromStdString(png_path), "PNG");
}

}  // namespace x11
