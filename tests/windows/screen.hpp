// What the screen shows: single pixels and pictures of a rectangle of it.
#pragma once

#include <windows.h>

#include <string>

namespace driver {

// The colour on the screen at `point` (screen coordinates); CLR_INVALID when unreadable.
COLORREF screen_pixel(POINT point);

// The number of rows from the first to the last one inside `area` (screen coordinates)
// that hold a pixel far from `background`; 0 when none does or the screen is unreadable.
int ink_height(const RECT& area, COLORREF background);

// Writes what the screen shows inside `area` as a 24-bit BMP file; false on failure.
bool save_screen_bmp(const RECT& area, const std::wstring& path);

}  // namespace driver
