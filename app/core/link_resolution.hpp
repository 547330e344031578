// From the code of a sound to its title and the addresses of its media segments.
#pragma once

#include <string>

#include "text/text.hpp"
#include "web/web_request.hpp"

struct ResolvedLinks {
  Text title;      // as cut from the sound's page; empty when none was found
  // The same title as the page wrote it, in UTF-8, for metadata that keeps every character
  // (code page 936 lacks some): the page's own bytes, or, where they are not UTF-8, the
  // title above in UTF-8. Empty when the title is.
  std::string title_utf8;
  Text file_name;  // the title's safe file name with ".ts", as a download saves it
  TextList segments;  // in playlist order; empty when nothing was listed
  // Why the page request could not reach the service (service_unreached), or not_sent
  // when the code can't go in an address; then nothing further was asked and the rest is
  // empty. none otherwise, also when the service was reached and the page then failed.
  NoAnswer no_answer = NoAnswer::answered;
};

// Fetches the sound's page, its detail record and its playlist from the service and
// reads them (code page 936). A request that fails gives an empty body, which is searched
// like any other: nothing found gives an empty title or list, never an error. A body that
// did not end cleanly (cut, timed out, over 64 MiB) or could not be held counts as a failed
// request; the status code is not examined. Touches no control and no global. A service
// that can't be reached at all is told apart by no_answer. `base` is the service's
// "http://host[:port]" (app/core/service.hpp's service_base).
[[nodiscard]] ResolvedLinks resolve_links(const Text& base, const Text& code);
