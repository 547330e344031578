// What goes on the wire for an object path, the same through every internet layer.
#pragma once

#include <string>
#include <string_view>

// The request target for `object_path`: the path as given, query and "#" included, bytes
// of 0x80 and above raw, except that a backslash goes as "/" and a space as "%20" (as the
// platform's internet library sends them) and a control character (below 0x20, or 0x7F)
// as its percent escape, so none can end the request line. "/" is put in front of a path
// that does not start with one (an empty path gives "/").
std::string request_target(std::string_view object_path);
