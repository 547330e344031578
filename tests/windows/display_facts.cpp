/*
 * Gathers what Wine reports about the display: the system DPI, the screen DC's LOGPIXELSY, the
 * screen size, the message font at a given DPI, the LogPixels registry values and the virtual
 * desktop setting. The user32 functions newer than Windows 7 are looked up once at run time, so
 * where they are absent the DPI reads 0 and the font metrics stay zero-filled. describe formats
 * these facts into one line of text, and expected_screen reads the screen size the test
 * environment expects.
 */
#include "tests/windows/display_facts.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app/system/win32/handle_win32.hpp"
#include "tests/windows/report.hpp"

namespace driver {

namespace {

// A user32 entry point newer than Windows 7, looked up at run time; null where absent.
template <typename Function>
Function* user32_entry(const char* name) {
  const FARPROC entry = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  // The cast goes through a plain function pointer type because FARPROC cannot be converted
  // directly to an unrelated function pointer type.
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(entry));
}

int system_dpi() {
  using Call = UINT WINAPI();
  // The static lookup runs once per process, and its null result is kept as well.
  static auto* const get_dpi_for_system = user32_entry<Call>("GetDpiForSystem");
  return get_dpi_for_system ? static_cast<int>(get_dpi_for_system()) : 0;
}

// The message font as the program takes it: the system's, at `dpi`.
LOGFONTW message_font(int dpi) {
  using Call = BOOL WINAPI(UINT, UINT, PVOID, UINT, UINT);
  static auto* const for_dpi = user32_entry<Call>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  // When the entry is absent, metrics stay zero-filled and lfMessageFont is returned as an
  // all-zero LOGFONTW.
  if (for_dpi) for_dpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi);
  return metrics.lfMessageFont;
}

void describe_font(int dpi, DisplayFacts& facts) {
  const LOGFONTW wanted = message_font(dpi);
  ScreenDc screen;
  const UniqueFont font(CreateFontIndirectW(&wanted));
  // If either the DC or the font is missing, every font field keeps the zero value it had from
  // display_facts.
  if (!screen.get() || !font) return;
  // The previous object is put back at the end, so the screen DC is left as it was found.
  const HGDIOBJ previous = SelectObject(screen.get(), font.get());
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(screen.get(), LF_FACESIZE, face);
  facts.font_face = face;
  TEXTMETRICW metrics = {};
  if (GetTextMetricsW(screen.get(), &metrics)) facts.font_height = metrics.tmHeight;
  const wchar_t text[] = L"请输入编码：";
  // One slot per character of the text, with the terminating NUL left out.
  WORD glyphs[std::size(text) - 1] = {};
  // Both checks are needed: the count must match every character, and GGI_MARK_NONEXISTING_GLYPHS
  // marks each missing glyph as 0xFFFF, which the loop rejects.
  facts.font_has_glyphs =
      GetGlyphIndicesW(screen.get(), text, std::size(glyphs), glyphs,
                       GGI_MARK_NONEXISTING_GLYPHS) == std::size(glyphs);
  for (WORD glyph : glyphs) facts.font_has_glyphs = facts.font_has_glyphs && glyph != 0xFFFF;
  SelectObject(screen.get(), previous);
}

// A DWORD value of the registry, in decimal; "(none)" when it is not there.
std::wstring registry_number(HKEY root, const wchar_t* key, const wchar_t* value) {
  DWORD data = 0, size = sizeof(data);
  if (RegGetValueW(root, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
    return L"(none)";
  return number(data);
}

// A string value of the current user's registry; empty when it is not there.
std::wstring user_string(const std::wstring& key, const wchar_t* value) {
  wchar_t data[256] = {};
  // RegGetValueW takes the size in bytes, so 512 here; a longer value fails and gives an empty
  // string.
  DWORD size = sizeof(data);
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) !=
      ERROR_SUCCESS)
    return L"";
  return data;
}

// The size of the virtual desktop Wine's explorer shows instead of the X display's root
// window, as its settings name it; "(none)" when it shows none.
std::wstring virtual_desktop() {
  const std::wstring explorer = L"Software\\Wine\\Explorer";
  const std::wstring name = user_string(explorer, L"Desktop");
  if (name.empty()) return L"(none)";
  // The Desktops subkey holds a value named after the desktop; a name "Default" holding "1024x768"
  // gives "Default 1024x768".
  const std::wstring size = user_string(explorer + L"\\Desktops", name.c_str());
  return name + L" " + (size.empty() ? L"(no size)" : size);
}

}  // namespace

DisplayFacts display_facts(int dpi) {
  DisplayFacts facts = {};
  facts.system_dpi = system_dpi();
  {
    ScreenDc screen;
    // The block releases this DC before describe_font opens its own.
    facts.logpixels_y = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
  }
  facts.screen_width = GetSystemMetrics(SM_CXSCREEN);
  facts.screen_height = GetSystemMetrics(SM_CYSCREEN);
  describe_font(dpi, facts);
  facts.user_logpixels = registry_number(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels");
  facts.machine_logpixels = registry_number(
      HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts",
      L"LogPixels");
  facts.virtual_desktop = virtual_desktop();
  return facts;
}

std::wstring describe(const DisplayFacts& facts) {
  return L"Wine reports: system DPI " + number(facts.system_dpi) + L", LOGPIXELSY " +
         number(facts.logpixels_y) + L", screen " + number(facts.screen_width) + L" x " +
         number(facts.screen_height) + L", virtual desktop " + facts.virtual_desktop +
         L", LogPixels user " + facts.user_logpixels +
         L" machine " + facts.machine_logpixels + L", message font \"" + facts.font_face +
         L"\" " + number(facts.font_height) + L" px" +
         (facts.font_has_glyphs ? L"" : L" (its glyphs for 标签1's text come from another face)");
}

bool expected_screen(int& width, int& height) {
  const wchar_t* size = _wgetenv(L"TAVRO_SCREEN_SIZE");
  // "1920x1080" yields width 1920 and height 1080; a partial parse or a non-positive size returns
  // false, though width and height may already have been written.
  return size && swscanf(size, L"%dx%d", &width, &height) == 2 && width > 0 && height > 0;
}

}  // namespace driver
