/*
 * Merges two semicolon-separated cookie texts by name: the server's items win, sent items are kept
 * only when their names are new, and "deleted" items and exact repeats go. Example: sent "a=1;b=2"
 * and returned "b=3;c=deleted" give "b=3; a=1".
 */
#include "web/cookies.hpp"

Text merge_cookies(Text& send_cookies, Text& returned_cookies) {
  // Both parameters are overwritten with their blank-free forms.
  send_cookies = remove_all_spaces(send_cookies);
  returned_cookies = remove_all_spaces(returned_cookies);

  const TextList sent = split_text(send_cookies, ";");
  TextList merged_items = split_text(returned_cookies, ";");
  for (const Text& item : sent) {
    // Each check scans the whole merged list, so the merge costs time quadratic in the number of
    // items.
    if (!cookie_list_has_name(merged_items, cookie_name(item))) list_append(merged_items, item);
  }

  Text merged;
  for (const Text& item : merged_items) {
    // Compares the item's last 8 characters, so only an item ending in "=deleted" is dropped.
    if (compare_text(text_right(item, 8), "=deleted") != 0) {
      merged = concat_text(std::move(merged), item);
      merged = concat_text(std::move(merged), "; ");
    }
  }
  // Cuts the "; " left after the last item.
  merged = text_left(merged, text_length(merged) - 2);
  merged = remove_duplicate_parts(merged, "; ");

  // The caller's send text becomes the merged text as well as the return value.
  send_cookies = merged;
  return merged;
}

Text cookie_name(const Text& cookie_item) {
  const int equals = find_text(cookie_item, "=");
  if (equals == -1) return trim_both_ends(cookie_item);
  return trim_both_ends(text_left(cookie_item, equals - 1));
}

bool cookie_list_has_name(const TextList& cookie_list, const Text& cookie_name_text) {
  // Lists are 1-based here, as in list_index_of.
  for (int k = 1; k <= list_size(cookie_list); ++k) {
    if (compare_text(cookie_name(list_item(cookie_list, k)), cookie_name_text) == 0) return true;
  }
  return false;
}

Text remove_duplicate_parts(const Text& text, const Text& separator) {
  TextList seen;
  Text out;
  for (const Text& part : split_text(text, separator)) {
    if (list_index_of(seen, part) == -1) {
      list_append(seen, part);
      out = concat_text(std::move(out), part);
      out = concat_text(std::move(out), separator);
    }
  }
  // Cuts the separator left after the last kept part.
  return text_left(out, text_length(out) - text_length(separator));
}

int list_index_of(const TextList& list, const Text& text) {
  for (int k = 1; k <= list_size(list); ++k) {
    if (compare_text(list_item(list, k), text) == 0) return k;
  }
  return -1;
}
