#include "tests/windows/icon_resource.hpp"

#include <windows.h>

#include <memory>

namespace driver {

namespace {

struct FreeLibraryCall {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, FreeLibraryCall>;

#pragma pack(push, 2)
struct GroupIconEntry {  // one image of an RT_GROUP_ICON resource
  BYTE width, height, colours, reserved;
  WORD planes, bits_per_pixel;
  DWORD bytes;
  WORD id;
};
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

// Alpha of a 32-bit DIB icon image: the colour rows follow the header, 4 bytes a pixel.
void read_alpha(const BITMAPINFOHEADER& dib, DWORD size, IconImage& image) {
  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  if (dib.biBitCount != 32 || dib.biSize + pixels * 4 > size) return;
  const auto* colour = reinterpret_cast<const BYTE*>(&dib) + dib.biSize;
  for (std::size_t i = 0; i < pixels; ++i) {
    const BYTE alpha = colour[i * 4 + 3];
    image.has_transparent_pixels |= alpha == 0;
    image.has_opaque_pixels |= alpha == 255;
  }
}

}  // namespace

IconImage largest_icon_image(const std::wstring& executable) {
  IconImage image;
  const UniqueModule module(LoadLibraryExW(
      executable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  DWORD size = 0;
  const auto* group = static_cast<const GroupIconHeader*>(
      module ? resource_data(module.get(), MAKEINTRESOURCEW(1), RT_GROUP_ICON, &size) : nullptr);
  if (!group || size < 6 + group->count * sizeof(GroupIconEntry)) return image;

  const GroupIconEntry* largest = nullptr;
  for (int i = 0; i < group->count; ++i) {
    const GroupIconEntry& entry = group->entries[i];
    const int width = entry.width ? entry.width : 256;
    if (!largest || width > (largest->width ? largest->width : 256)) largest = &entry;
  }
  if (!largest) return image;
  image.width = largest->width ? largest->width : 256;
  image.height = largest->height ? largest->height : 256;
  image.bits_per_pixel = largest->bits_per_pixel;

  DWORD dib_size = 0;
  const auto* dib = static_cast<const BITMAPINFOHEADER*>(
      resource_data(module.get(), MAKEINTRESOURCEW(largest->id), RT_ICON, &dib_size));
  if (dib && dib_size >= sizeof(BITMAPINFOHEADER)) read_alpha(*dib, dib_size, image);
  return image;
}

}  // namespace driver
