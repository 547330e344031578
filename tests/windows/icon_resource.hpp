// The icon an executable carries, as its resources hold it.
#pragma once

#include <string>

namespace driver {

struct IconImage {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  bool has_transparent_pixels = false;  // alpha 0 somewhere
  bool has_opaque_pixels = false;       // alpha 255 somewhere
};

// The largest image of the executable's first icon group (resource number 1), read
// without running the executable (a PNG image decoded by the system); all zero when there
// is none.
IconImage largest_icon_image(const std::wstring& executable);

}  // namespace driver
