// Taking an address apart as the case tables and the fuzz targets ask for it: the host
// with its options, the port and the path, over the program's url_parts.
#pragma once

#include <optional>

#include "text/text.hpp"

// The host, lower-cased. Without `level_count` the host stands between the scheme (or the
// start) and the first "/"; with it, the host keeps its last level_count + 2 labels
// (+ 1 with strip_subdomains). Without keep_port, everything from the first ":" goes.
// An address of the scheme alone gives the empty Text.
[[nodiscard]] Text url_host(const Text& url, bool strip_subdomains = false,
                            bool keep_port = false, std::optional<int> level_count = {});

// url_parts' port and path.
[[nodiscard]] int url_port(const Text& url);
[[nodiscard]] Text url_path(const Text& url);
