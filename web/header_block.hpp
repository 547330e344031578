// The one reader of a response's header block by header name: status line, then
// "Name: value" lines, CRLF-separated. Every rule that looks a header up reads it here.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

// Whether `line` is a header line named `name`: the bytes before its first ":", blanks
// and tabs before the colon aside, equal `name` but for the case of ASCII letters. False
// for a line without ":".
[[nodiscard]] bool header_line_named(std::string_view line, std::string_view name);

// The values of every line of `block` named `name`, in order, each trimmed of blanks and
// tabs at both ends; empty when no line is so named.
[[nodiscard]] std::vector<std::string_view> header_values(std::string_view block,
                                                          std::string_view name);

// The first of header_values; nullopt when no line is so named.
[[nodiscard]] std::optional<std::string_view> header_value(std::string_view block,
                                                           std::string_view name);

// The request routine's own reading of its raw block, line by line, kept as it always was
// (callers rely on it): a line gives the Location when it holds "Location:" anywhere, in
// that case (so "Content-Location:" does too, "location:" does not); it is a Set-Cookie
// line when it holds "Set-Cookie" anywhere, in that case ("Set-Cookie2" too).
[[nodiscard]] bool names_location(std::string_view line);
[[nodiscard]] bool names_set_cookie(std::string_view line);
