/*
 * Reads the screen through GDI, either as a single pixel or as a rectangle copied into a memory
 * bitmap and fetched as 24-bit bottom-up rows. ink_height scans those rows for pixels far from a
 * background colour. save_screen_bmp puts a BMP file header in front of the same rows. Any GDI
 * failure gives an empty buffer, which the two callers turn into 0 or false.
 */
#include "tests/windows/screen.hpp"

#include <cstdlib>
#include <vector>

#include "app/system/win32/handle_win32.hpp"

namespace driver {

namespace {

struct DeleteDcCall {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DeleteDcCall>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteObjectCall>;

// The area's pixels, bottom row first, rows padded to 4 bytes, as BMP files keep them.
std::vector<char> screen_pixels(const RECT& area, BITMAPINFOHEADER& header) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  ScreenDc screen;
  UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
  UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), width, height));
  // The check comes after all three are made, so the unique pointers free whichever ones did
  // succeed.
  if (!screen.get() || !memory || !bitmap) return {};
  // The bitmap is selected only for the copy, and the previous object is put back. GetDIBits must
  // not be given a bitmap that is still selected into a DC.
  const HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
  const bool copied = BitBlt(memory.get(), 0, 0, width, height, screen.get(), area.left,
                             area.top, SRCCOPY);
  SelectObject(memory.get(), previous);
  if (!copied) return {};

  header = {};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  // Rows are padded to a multiple of 4 bytes: a width of 10 takes 30 bytes, rounded up to 32.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<std::size_t>(stride) * height);
  if (!GetDIBits(memory.get(), bitmap.get(), 0, height, pixels.data(),
                 reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS))
    return {};
  header.biSizeImage = static_cast<DWORD>(pixels.size());
  return pixels;
}

}  // namespace

COLORREF screen_pixel(POINT point) {
  ScreenDc screen;
  return screen.get() ? GetPixel(screen.get(), point.x, point.y) : CLR_INVALID;
}

int ink_height(const RECT& area, COLORREF background) {
  BITMAPINFOHEADER info;
  const std::vector<char> pixels = screen_pixels(area, info);
  if (pixels.empty()) return 0;
  const int stride = (info.biWidth * 3 + 3) & ~3;
  // The summed channel distance must exceed 192. Against white, grey 170 scores 255 and counts;
  // grey 200 scores 165 and does not.
  auto far_from_background = [&](const unsigned char* bgr) {
    return std::abs(bgr[2] - GetRValue(background)) + std::abs(bgr[1] - GetGValue(background)) +
               std::abs(bgr[0] - GetBValue(background)) >
           192;
  };
  int first = -1, last = -1;  // rows from the top
  for (int row = 0; row < info.biHeight; ++row) {
    // Rows are stored bottom first, so row 0 counted from the top is the last stored line.
    const auto* line = reinterpret_cast<const unsigned char*>(pixels.data()) +
                       static_cast<std::size_t>(info.biHeight - 1 - row) * stride;
    for (int x = 0; x < info.biWidth; ++x) {
      if (!far_from_background(line + x * 3)) continue;
      if (first < 0) first = row;
      last = row;
      break;
    }
  }
  // Blank rows between the first and last hit still count: ink on rows 3 and 7 gives 5.
  return first < 0 ? 0 : last - first + 1;
}

bool save_screen_bmp(const RECT& area, const std::wstring& path) {
  BITMAPINFOHEADER info;
  const std::vector<char> pixels = screen_pixels(area, info);
  if (pixels.empty()) return false;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  // The pixels start right after the two headers; no colour table comes between them for 24 bits.
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());

  const UniqueHandle out = own_file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return false;
  DWORD written = 0;
  // `written` is compared only after the last write, the one carrying the pixels.
  return WriteFile(out.get(), &file, sizeof(file), &written, nullptr) &&
         WriteFile(out.get(), &info, sizeof(info), &written, nullptr) &&
         WriteFile(out.get(), pixels.data(), static_cast<DWORD>(pixels.size()), &written,
                   nullptr) &&
         written == pixels.size();
}

}  // namespace driver
