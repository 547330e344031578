/*
 * Splits a raw request head into its method, target, version and an ordered list of header pairs,
 * and keeps the head text itself through its first blank line. RequestLog stores such requests in
 * memory under one mutex. When a path was given, it also appends each head to a file as it
 * arrives. Every accessor takes the same lock, so calls from several connection threads don't
 * interleave.
 */
#include "tools/sample-service/request_log.hpp"

#include <algorithm>
#include <cctype>

namespace sample_service {

namespace {

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool same_name(std::string_view a, std::string_view b) {
  // The comparison is ASCII case-insensitive, and names of different lengths never match.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// Lines up to the first empty one, each without its line break.
std::vector<std::string_view> head_lines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    // A CR before the LF is dropped, so CRLF and bare-LF heads split alike, and a line holding
    // only CR ends the head.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 1);
  }
  return lines;
}

// Cuts `head` after its first blank line, if it has one.
std::string through_blank_line(std::string head) {
  // CRLF CRLF is looked for first, so a head containing it is cut there even if a bare LF LF
  // occurs earlier.
  for (const std::string_view end : {"\r\n\r\n", "\n\n"}) {
    const std::size_t at = head.find(end);
    if (at != std::string::npos) return head.substr(0, at + end.size());
  }
  return head;
}

}  // namespace

std::string LoggedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // The first header of that name wins. An absent header and an empty value both give an empty
    // string.
    if (same_name(key, name)) return value;
  }
  return {};
}

LoggedRequest parse_request_head(std::string head) {
  LoggedRequest request;
  request.head = through_blank_line(std::move(head));
  const std::vector<std::string_view> lines = head_lines(request.head);
  if (lines.empty()) return request;

  const std::string_view start = lines[0];
  const std::size_t first_space = start.find(' ');
  const std::size_t last_space = start.rfind(' ');
  request.method = start.substr(0, first_space);
  // Example: "GET /a b HTTP/1.1" gives method "GET", target "/a b" and version "HTTP/1.1". A line
  // with fewer than two spaces leaves target and version empty.
  if (first_space != std::string_view::npos && last_space > first_space) {
    request.target = start.substr(first_space + 1, last_space - first_space - 1);
    request.version = start.substr(last_space + 1);
  }
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::size_t colon = lines[k].find(':');
    const std::string_view name = lines[k].substr(0, colon);
    // A line without a colon becomes a name with an empty value, and only the value is trimmed.
    const std::string_view value =
        colon == std::string_view::npos ? std::string_view{} : lines[k].substr(colon + 1);
    request.headers.emplace_back(std::string(name), std::string(trim_blanks(value)));
  }
  return request;
}

RequestLog::RequestLog(const std::string& file_path) : file_wanted_(!file_path.empty()) {
  // An empty path means no file is used. file_ok reports false only when a path was given and
  // could not be opened.
  if (file_wanted_) file_.open(file_path, std::ios::binary | std::ios::app);
}

bool RequestLog::file_ok() const {
  return !file_wanted_ || file_.is_open();
}

void RequestLog::add(LoggedRequest request) {
  std::lock_guard lock(mutex_);
  if (file_.is_open()) {
    // The head is written and flushed under the lock, so each head lands whole. The entry is kept
    // in memory even when no file is open.
    file_ << request.head;
    file_.flush();
  }
  entries_.push_back(std::move(request));
}

std::vector<LoggedRequest> RequestLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::size_t RequestLog::count(std::string_view target) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  // Targets must match exactly, query included.
  for (const LoggedRequest& request : entries_) count += request.target == target;
  return count;
}

std::string RequestLog::text() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const LoggedRequest& request : entries_) text += request.head;
  return text;
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  // Only memory is cleared, and heads already written to the file stay there.
  entries_.clear();
}

}  // namespace sample_service
