// The platform's two code-page conversions on ICU, made to give what Kernel32's
// MultiByteToWideChar and WideCharToMultiByte give with flags 0:
// - 936 is ICU's "windows-936-2000" with fallbacks on (0x80 is the euro sign, 0xFF is
//   U+F8F5, best-fit mappings apply); 65001 is UTF-8; 0 is the character set of the
//   current locale (nl_langinfo(CODESET): calling setlocale is the program's business);
//   any other number n is ICU's "windows-n" where ICU has it, else the call fails.
// - A character the target lacks becomes one "?" per UTF-16 unit, so a surrogate pair
//   gives "??"; towards UTF-8 a lone surrogate becomes U+FFFD.
// - Invalid input decodes to U+FFFD, as ICU's decoders substitute.
#include <langinfo.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>

#include "text/codepage_platform.hpp"

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

bool is_utf8(unsigned code_page) { return code_page == 65001; }

std::string converter_name(unsigned code_page) {
  switch (code_page) {
    case 0: return nl_langinfo(CODESET);
    case 936: return "windows-936-2000";
    case 65001: return "UTF-8";
    default: return "windows-" + std::to_string(code_page);
  }
}

Converter open_converter(unsigned code_page) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(converter_name(code_page).c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setFallback(converter.get(), true);
  return converter;
}

// Writes the substitute once per UTF-16 unit of the character that cannot be converted.
void substitute_per_unit(const void* context, UConverterFromUnicodeArgs* args,
                         const UChar* /*units*/, int32_t unit_count, UChar32 /*code_point*/,
                         UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* substitute = static_cast<const std::string*>(context);
  *status = U_ZERO_ERROR;
  for (int32_t i = 0; i < unit_count && U_SUCCESS(*status); ++i)
    ucnv_cbFromUWriteBytes(args, substitute->data(), static_cast<int32_t>(substitute->size()),
                           0, status);
}

// The result of a size query or conversion: the length with its terminator when it fit
// into `room` (or when only the size was asked), else 0.
int sized_result(int32_t length, UErrorCode status, int room) {
  const bool size_query = room == 0;
  if (U_FAILURE(status) && !(size_query && status == U_BUFFER_OVERFLOW_ERROR)) return 0;
  if (!size_query && length >= room) return 0;  // no room for the terminator
  return length + 1;
}

}  // namespace

int platform_multibyte_to_wide(unsigned code_page, const char* source, char16_t* out,
                               int out_units) {
  if (source == nullptr || out_units < 0) return 0;
  if (is_utf8(code_page)) {
    // ICU's string function decodes UTF-8 as its converter does, several times faster.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(out_units ? out : nullptr, out_units, &length, source, -1, 0xFFFD,
                         nullptr, &status);
    return sized_result(length, status, out_units);
  }
  Converter converter = open_converter(code_page);
  if (!converter) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_toUChars(converter.get(), out_units ? out : nullptr, out_units,
                                       source, -1, &status);
  return sized_result(length, status, out_units);
}

int platform_wide_to_multibyte(unsigned code_page, const char16_t* source, char* out,
                               int out_bytes) {
  if (source == nullptr || out_bytes < 0) return 0;
  Converter converter = open_converter(code_page);
  if (!converter) return 0;
  static const std::string question_mark = "?";
  static const std::string replacement_character = "\xEF\xBF\xBD";
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(converter.get(), substitute_per_unit,
                        is_utf8(code_page) ? &replacement_character : &question_mark, nullptr,
                        nullptr, &status);
  if (U_FAILURE(status)) return 0;
  const int32_t length = ucnv_fromUChars(converter.get(), out_bytes ? out : nullptr, out_bytes,
                                         source, -1, &status);
  return sized_result(length, status, out_bytes);
}
