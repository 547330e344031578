// The record of every request the service received, exactly as the client sent its head:
// kept in memory for tests, served at /__log, and appended to a file when one is named.
#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sample_service {

struct LoggedRequest {
  std::string method;
  std::string target;   // path with query, as sent
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;  // name and value, in sent order
  std::string head;  // request line and header lines as received, through the blank line

  // Value of the first header line named `name` (any case); empty when there is none.
  std::string header(std::string_view name) const;
};

// Splits a head as received into its parts; lines may end in CRLF or LF, values lose the
// blanks around them. Anything after the blank line is dropped.
LoggedRequest parse_request_head(std::string head);

class RequestLog {
public:
  // With a non-empty `file_path`, every head is also appended to that file and flushed.
  explicit RequestLog(const std::string& file_path = {});

  // False when a file was named but can't be opened for appending.
  bool file_ok() const;

  void add(LoggedRequest request);
  std::vector<LoggedRequest> entries() const;
  // How many entries held in memory asked for `target` (as sent); 0 for none.
  std::size_t count(std::string_view target) const;
  // Every head in arrival order, back to back (each ends with its blank line).
  std::string text() const;
  // Forgets the entries held in memory; the file keeps what it has.
  void clear();

private:
  mutable std::mutex mutex_;
  std::vector<LoggedRequest> entries_;
  std::ofstream file_;
  bool file_wanted_ = false;
};

}  // namespace sample_service
