// x11-drive: the end-to-end tests' window driver as a command, for scripts.
//   x11-drive wait-window TITLE SECONDS   prints the window's id (decimal); exit 1 if none
//   x11-drive click ID X Y                left click at client coordinates
//   x11-drive type TEXT                   types printable ASCII into the focused window
//   x11-drive close ID                    asks the window to close
//   x11-drive shoot ID FILE.png           saves the window's picture
// The display is $DISPLAY.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/e2e/x11_driver.hpp"

namespace {

int usage() {
  std::fputs("usage: x11-drive wait-window TITLE SECONDS | click ID X Y | type TEXT | close ID |"
             " shoot ID FILE.png\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (argc < 3 || display == nullptr) return usage();
  const auto driver = x11::Driver::connect(display);
  if (!driver) {
    std::fprintf(stderr, "x11-drive: can't use display %s\n", display);
    return 1;
  }
  const std::string command = argv[1];
  if (command == "wait-window" && argc == 4) {
    const auto window = driver->wait_for_window(argv[2], std::chrono::seconds(std::atoi(argv[3])));
    if (window == 0) return 1;
    std::printf("%lu\n", window);
    return 0;
  }
  if (command == "click" && argc == 5) {
    driver->click(std::strtoul(argv[2], nullptr, 10), std::atoi(argv[3]), std::atoi(argv[4]));
    return 0;
  }
  if (command == "type" && argc == 3) {
    driver->type(argv[2]);
    return 0;
  }
  if (command == "shoot" && argc == 4) {
    return driver->save_picture(std::strtoul(argv[2], nullptr, 10), argv[3]) ? 0 : 1;
  }
  if (command == "close" && argc == 3) {
    driver->close(std::strtoul(argv[2], nullptr, 10));
    return 0;
  }
  return usage();
}
