// Cutting values out of texts written by others: the piece between two delimiters.
#pragma once

#include "text/text.hpp"

// The piece between the first `left_delimiter` at or after `start_position` and the next
// `right_delimiter` after it, untrimmed. "#引号" in a delimiter stands for a double quote.
// Empty when either delimiter is missing.
[[nodiscard]] Text text_between(const Text& text, const Text& left_delimiter,
                                const Text& right_delimiter, int start_position = 0,
                                bool ignore_case = false);

struct CollectOptions {
  bool match_case = false;  // false: every search ignores the case of A-Z
  int max_length = 0;       // 0: no limit; a longer trimmed piece ends the scan
  Text prefix;
  Text suffix;
  bool keep_left_delimiter = false;
  bool keep_right_delimiter = false;
  int start_position = 0;
};

// Empties `items`, then appends every trimmed, decorated piece in text order; an empty
// piece, a too-long piece or a missing delimiter ends the scan. Returns list_size(items).
// An empty left delimiter gives an empty list and 0.
int collect_all_between(const Text& text, const Text& left_delimiter,
                        const Text& right_delimiter, TextList& items,
                        const CollectOptions& options = {});
