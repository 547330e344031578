// Merging the cookies a caller sends with those a server set. A cookie is a name and a
// value ("name=value"); items are separated by ";" and blanks carry no data. A server
// removes a cookie by sending it with the value "deleted".
#pragma once

#include "text/text.hpp"

// Rewrites both texts without blanks, then sets `send_cookies` to the server's items in
// their order followed by the sent items whose names the server did not use, joined by
// "; ". Items ending in "=deleted" and exact repeats are dropped. Returns a copy of the
// merged text; two empty texts give the empty Text.
Text merge_cookies(Text& send_cookies, Text& returned_cookies);

// The item's text before its first "=" (all of it without "="), trimmed of blanks.
[[nodiscard]] Text cookie_name(const Text& cookie_item);

// True when some item of the list has exactly that name (case counts); false for an
// empty list.
[[nodiscard]] bool cookie_list_has_name(const TextList& cookie_list,
                                        const Text& cookie_name_text);

// The parts of `text` between separators, each exact repeat after its first occurrence
// left out, joined by `separator`. The empty Text gives the empty Text.
[[nodiscard]] Text remove_duplicate_parts(const Text& text, const Text& separator);

// The 1-based index of the first item equal to `text`; -1 when none.
[[nodiscard]] int list_index_of(const TextList& list, const Text& text);
