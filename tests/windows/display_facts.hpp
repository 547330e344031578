// What Wine tells a program about its display: the DPI, the screen's size and the face
// of the message font, which the window checks measure against. A check first makes
// sure these are what it assumes, so that a wrong setting fails as itself and not as a
// window of the wrong size.
#pragma once

#include <string>

namespace driver {

struct DisplayFacts {
  int system_dpi;      // GetDpiForSystem; 0 where the system lacks it
  int logpixels_y;     // GetDeviceCaps(screen, LOGPIXELSY)
  int screen_width;    // GetSystemMetrics(SM_CXSCREEN)
  int screen_height;   // GetSystemMetrics(SM_CYSCREEN)
  std::wstring font_face;   // the face the message font at the DPI gets; empty if none
  int font_height;          // that font's cell height in pixels
  bool font_has_glyphs;     // whether the face itself holds the glyphs of "请输入编码："
  std::wstring user_logpixels;     // HKCU\Control Panel\Desktop LogPixels, or "(none)"
  std::wstring machine_logpixels;  // HKLM ...\Current\Software\Fonts LogPixels, or "(none)"
  std::wstring virtual_desktop;    // Wine's desktop in a window of its own: its size, or "(none)"
};

// The facts as this process sees them now, the font taken at `dpi`.
DisplayFacts display_facts(int dpi);

// One line of the facts, for a failure's report.
std::wstring describe(const DisplayFacts& facts);

// The screen the session's X display has, from TAVRO_SCREEN_SIZE ("WIDTHxHEIGHT");
// false when unset or unreadable.
bool expected_screen(int& width, int& height);

}  // namespace driver
