// The readers of web_request's raw header block, over any bytes: response_status,
// content_length and header_line_value; and the layers' has_content_coding.
// Input: the header block.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// The three readers.
#include "tests/web/response_status.hpp"
#include "web/ascii.hpp"
#include "web/response_headers.hpp"

#include "tests/fuzz/fuzz_support.hpp"
#include "text/text.hpp"
#include "web/transfer_rules.hpp"

namespace {

using fuzz::require;

constexpr std::string_view kContentLength = "content-length";

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

void check_status(const Text& block) {
  const int status = response_status(block);
  if (status == -1) return;
  require(status >= 100 && status <= 999, "response_status: -1 or a code from 100 to 999");
  require(block.view().starts_with("HTTP/"), "response_status: only for a block opening with HTTP/");
  const std::string_view line = block.view().substr(0, block.view().find("\r\n"));
  const std::size_t space = line.find(' ');
  require(space != std::string_view::npos && line.substr(space + 1, 3) == std::to_string(status),
          "response_status: the code stands after the status line's first blank");
}

// The header block is read as HTTP's bytes: lines end at each "\r\n" whatever bytes come
// before it, and a line names Content-Length when the text before its first colon does,
// in any case and with blanks after the name (not before it).
std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string_view blank_trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return without_trailing_blanks(text);
}

std::optional<std::string_view> first_content_length(std::string_view block) {
  while (!block.empty()) {
    const std::size_t end = std::min(block.find("\r\n"), block.size());
    const std::string_view line = block.substr(0, end);
    block.remove_prefix(std::min(end + 2, block.size()));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(without_trailing_blanks(line.substr(0, colon)));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (name == kContentLength) return blank_trimmed(line.substr(colon + 1));
  }
  return std::nullopt;
}

void check_content_length(const Text& block) {
  const long long length = content_length(block);
  require(length >= -1, "content_length: -1 or a length");
  const std::optional<std::string_view> value = first_content_length(block.view());
  if (!value) return require(length == -1, "content_length: -1 without a Content-Length line");
  if (length >= 0) {
    require(all_digits(*value), "content_length: a length only from digits");
    require(std::to_string(length) ==
                value->substr(std::min(value->find_first_not_of('0'), value->size() - 1)),
            "content_length: the length the first Content-Length line writes");
  } else {
    require(!(all_digits(*value) && value->size() <= 18),
            "content_length: a Content-Length line of digits gives its length");
  }
}

void check_line_value(const Text& line) {
  const Text value = header_line_value(line);
  const int colon = find_text(line, ":");
  if (colon == -1) return require(value.empty(), "header_line_value: empty without a colon");
  require(!value.view().starts_with(' ') && !value.view().starts_with("\xA1\xA1"),
          "header_line_value: no blank at the start of the value");
  // Trimming drops a lead byte that ends the line without its trail byte and keeps the
  // blanks before it, so only then may the value end in a blank.
  const std::vector<std::size_t> starts = fuzz::char_starts(line.view());
  const bool ends_in_lone_lead = !starts.empty() && starts.back() == line.view().size() - 1 &&
                                 fuzz::is_lead(line.view().back());
  if (!ends_in_lone_lead)
    require(trim_both_ends(value) == value, "header_line_value: the value is trimmed");
  require(line.view().substr(colon).find(value.view()) != std::string_view::npos,
          "header_line_value: the value comes from after the colon");
}

// A coding is only ever found on a Content-Encoding line after the status line, and never
// when every such line names "identity" alone (or nothing).
void check_content_coding(const Text& block) {
  if (!has_content_coding(block.view())) return;
  const std::string_view view = block.view();
  const std::size_t first_break = view.find("\r\n");
  require(first_break != std::string_view::npos,
          "has_content_coding: no coding in a block without header lines");
  bool named = false;
  // Split as bytes on the wire are: a code page 936 lead byte before "\r\n" ends its line.
  for (const std::string_view l : split_lines(view.substr(first_break + 2))) {
    const std::size_t colon = l.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(l.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    });
    if (name.find("content-encoding") == std::string::npos) continue;
    std::string value(l.substr(colon + 1));
    std::transform(value.begin(), value.end(), value.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    });
    // Each comma-separated token, blanks around it aside; any but "identity" names a coding.
    for (std::size_t start = 0; start <= value.size();) {
      const std::size_t comma = std::min(value.find(',', start), value.size());
      std::string token = value.substr(start, comma - start);
      const std::size_t first = token.find_first_not_of(" \t");
      token = first == std::string::npos ? "" : token.substr(first, token.find_last_not_of(" \t") - first + 1);
      if (!token.empty() && token != "identity") named = true;
      start = comma + 1;
    }
  }
  require(named, "has_content_coding: only for a Content-Encoding line naming a coding");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Fields fields(data, size);
  const Text block = fields.text();
  check_status(block);
  check_content_length(block);
  check_content_coding(block);
  for (const Text& line : split_text(block, "\r\n")) check_line_value(line);
  check_line_value(block);
  return 0;
}
