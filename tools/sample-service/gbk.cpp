/*
 * Converts UTF-8 to code page 936 with two calls to ICU's ucnv_convert: the first measures, the
 * second fills.
 */
#include "tools/sample-service/gbk.hpp"

#include <unicode/ucnv.h>

namespace sample_service {

std::string utf8_to_gbk(std::string_view utf8) {
  if (utf8.empty()) return {};
  const auto length = static_cast<int32_t>(utf8.size());
  UErrorCode status = U_ZERO_ERROR;
  // A null, zero-size target only measures; the needed length comes back with
  // U_BUFFER_OVERFLOW_ERROR, and any other status gives an empty result.
  const int32_t needed =
      ucnv_convert("windows-936-2000", "UTF-8", nullptr, 0, utf8.data(), length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR) return {};

  // Sized to exactly the measured length; a full buffer with no room for a terminator raises only
  // a warning, which U_SUCCESS accepts.
  std::string out(static_cast<std::size_t>(needed), '\0');
  // Reset because ICU returns at once when it is handed a status that is already a failure.
  status = U_ZERO_ERROR;
  ucnv_convert("windows-936-2000", "UTF-8", out.data(), needed, utf8.data(), length, &status);
  return U_SUCCESS(status) ? out : std::string{};
}

}  // namespace sample_service
