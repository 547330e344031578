/*
 * Reports the size, colour depth and alpha spread of an executable's biggest icon image without
 * running the executable. The file is mapped as data, and its icon group resource 1 lists the
 * images. The widest entry's RT_ICON data is then read in one of two ways: as a 32-bit DIB whose
 * alpha bytes are scanned directly, or as a PNG that the system decodes first. Both paths end in
 * scan_alpha, which only ever sets the two flags in IconImage.
 */
#include "tests/windows/icon_resource.hpp"

#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

namespace driver {

namespace {

struct FreeLibraryCall {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeLibraryCall>;

#pragma pack(push, 2)
// Packed to 2 so each entry takes 14 bytes, the layout the size check in largest_icon_image relies
// on.
struct GroupIconEntry {  // one image of an RT_GROUP_ICON resource
  BYTE width, height, colours, reserved;
  WORD planes, bits_per_pixel;
  DWORD bytes;
  WORD id;
};
// entries[1] stands for `count` entries laid out right after the 6-byte header.
struct GroupIconHeader {
  WORD reserved, type, count;
  GroupIconEntry entries[1];
};
#pragma pack(pop)

const void* resource_data(HMODULE module, LPCWSTR name, LPCWSTR type, DWORD* size) {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);  // part of the module: nothing to free
  *size = SizeofResource(module, found);
  return loaded ? LockResource(loaded) : nullptr;
}

// Whether some of the pixels (4 bytes each, alpha last) are transparent and some opaque.
void scan_alpha(const BYTE* bgra, std::size_t pixels, IconImage& image) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const BYTE alpha = bgra[i * 4 + 3];
    image.has_transparent_pixels |= alpha == 0;
    image.has_opaque_pixels |= alpha == 255;
  }
}

// Alpha of a 32-bit DIB icon image: the colour rows follow the header, 4 bytes a pixel.
void read_alpha(const BITMAPINFOHEADER& dib, DWORD size, IconImage& image) {
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  // A 32x32 image has 1024 pixels, so with a 40-byte header the data must hold at least 40 + 4096
  // bytes. Other bit depths leave both flags false.
  if (dib.biBitCount != 32 || dib.biSize + pixels * 4 > size) return;
  scan_alpha(reinterpret_cast<const BYTE*>(&dib) + dib.biSize, pixels, image);
}

bool is_png(const void* data, DWORD size) {
  static const BYTE kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return size >= sizeof(kSignature) && std::memcmp(data, kSignature, sizeof(kSignature)) == 0;
}

// Alpha of a PNG icon image, as the system decodes it into the icon's colour bitmap.
void read_png_alpha(const void* data, DWORD size, IconImage& image) {
  HICON icon = CreateIconFromResourceEx(static_cast<BYTE*>(const_cast<void*>(data)), size, TRUE,
                                        0x00030000, image.width, image.height, LR_DEFAULTCOLOR);
  if (!icon) return;
  ICONINFO info = {};
  if (GetIconInfo(icon, &info)) {
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = image.width;
    header.biHeight = -image.height;  // top row first
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    std::vector<BYTE> pixels(static_cast<std::size_t>(image.width) * image.height * 4);
    HDC screen = GetDC(nullptr);
    // GetDIBits returns the number of rows it copied, so only a full copy is scanned.
    if (GetDIBits(screen, info.hbmColor, 0, image.height, pixels.data(),
                  reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) == image.height)
      scan_alpha(pixels.data(), pixels.size() / 4, image);
    ReleaseDC(nullptr, screen);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  DestroyIcon(icon);
}

}  // namespace

IconImage largest_icon_image(const std::wstring& executable) {
  IconImage image;
  const UniqueModule module(LoadLibraryExW(
      executable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  DWORD size = 0;
  const auto* group = static_cast<const GroupIconHeader*>(
      module ? resource_data(module.get(), MAKEINTRESOURCEW(1), RT_GROUP_ICON, &size) : nullptr);
  // The six header bytes plus one 14-byte entry per image must fit inside the resource before any
  // entry is read. For example, 3 images need 48 bytes.
  if (!group || size < 6 + group->count * sizeof(GroupIconEntry)) return image;

  const GroupIconEntry* largest = nullptr;
  for (int i = 0; i < group->count; ++i) {
    const GroupIconEntry& entry = group->entries[i];
    // A width byte of 0 stands for 256, so an entry of 0 beats one of 48. On a tie the earlier
    // entry stays.
    const int width = entry.width ? entry.width : 256;
    if (!largest || width > (largest->width ? largest->width : 256)) largest = &entry;
  }
  // Reached when the group lists no images.
  if (!largest) return image;
  image.width = largest->width ? largest->width : 256;
  image.height = largest->height ? largest->height : 256;
  image.bits_per_pixel = largest->bits_per_pixel;

  DWORD data_size = 0;
  const void* data = resource_data(module.get(), MAKEINTRESOURCEW(largest->id), RT_ICON, &data_size);
  if (data && is_png(data, data_size))
    read_png_alpha(data, data_size, image);
  else if (data && data_size >= sizeof(BITMAPINFOHEADER))
    read_alpha(*static_cast<const BITMAPINFOHEADER*>(data), data_size, image);
  return image;
}

}  // namespace driver
