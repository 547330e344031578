// merge_cookies over any bytes.
// Input: the sent cookies, the returned cookies.
#include <algorithm>
#include <set>
#include <string>

#include "tests/fuzz/fuzz_support.hpp"
#include "text/text.hpp"
#include "web/cookies.hpp"

namespace {

using fuzz::require;

// Looks only at character starts, so a pair whose trail byte happens to be 0xA1 followed by a 0xA1
// lead byte is not taken for the blank.
bool has_blank(const Text& item) {
  for (std::size_t at : fuzz::char_starts(item.view())) {
    if (item.view()[at] == ' ' || item.view().substr(at, 2) == "\xA1\xA1") return true;
  }
  return false;
}

bool contains(const TextList& list, const Text& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Fields fields(data, size);
  Text sent = fields.text();
  Text returned = fields.text();
  // The expected items are taken before the call, because merge_cookies rewrites both texts it is
  // given.
  const TextList sent_items = split_text(remove_all_spaces(sent), ";");
  const TextList returned_items = split_text(remove_all_spaces(returned), ";");
  const Text blank_free_returned = remove_all_spaces(returned);

  const Text merged = merge_cookies(sent, returned);
  // Both arguments are changed in place: the sent text ends up holding the merged result.
  require(sent == merged, "merge_cookies: the sent text becomes the merged text");
  require(returned == blank_free_returned, "merge_cookies: the returned text loses its blanks");

  // An empty part between two ";" stays as one empty item, so the merged text may hold
  // one; never a second, never a blank.
  std::set<std::string> seen;
  for (const Text& item : split_text(merged, "; ")) {
    require(!has_blank(item), "merge_cookies: no item holds a blank");
    require(!item.view().ends_with("=deleted"), "merge_cookies: no deleted item");
    require(seen.insert(item.str()).second, "merge_cookies: no exact repeat");
    require(contains(returned_items, item) || contains(sent_items, item),
            "merge_cookies: every item was sent or returned");
  }
  // With returned text "b=deleted;c=3", this requires "c=3" to appear in the merged items and
  // makes no demand about "b=deleted".
  for (const Text& item : returned_items) {
    require(item.empty() || item.view().ends_with("=deleted") || seen.count(item.str()),
            "merge_cookies: every returned item stays unless deleted");
  }
  return 0;
}
