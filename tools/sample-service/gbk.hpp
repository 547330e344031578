// UTF-8 to code page 936, for the page the service serves in GBK.
#pragma once

#include <string>
#include <string_view>

namespace sample_service {

// The UTF-8 text in code page 936 (ICU's windows-936-2000); characters it lacks become
// the converter's substitute. Empty when the conversion fails.
std::string utf8_to_gbk(std::string_view utf8);

}  // namespace sample_service
