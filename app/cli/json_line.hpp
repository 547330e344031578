// One resolved sound as one line of JSON, for scripts that read the program's output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every text in UTF-8.
struct ResolvedSound {
  std::string code;
  std::string title;
  std::string file;  // the name the download saves under
  std::vector<std::string> segments;
};

// `text` as a JSON string, quotes included: " and \ escaped, control characters as
// \b \f \n \r \t or \u00XX; everything else, UTF-8 included, as it stands.
std::string json_string(std::string_view text);

// {"code":..,"title":..,"file":..,"segments":[..]} followed by "\n".
std::string json_line(const ResolvedSound& sound);
// {"code":..,"skipped":true} followed by "\n": a code that the archive holds, not resolved.
std::string skipped_json_line(std::string_view code);
