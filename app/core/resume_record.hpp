// The text of a resume record: what a download kept so far, so that a later run with
// --continue takes up where it stopped. A header written once (the code, the addresses in
// list order), then one line a segment as each ends in list order: the bytes it added to
// the part file, 0 for one that brought no whole segment. Only ever appended to, so a
// record cut short by a crash loses at most its last line, which a reader drops.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ResumeRecord {
  std::string code;                    // UTF-8, as given
  std::vector<std::string> addresses;  // code page 936, in list order
  std::vector<long long> saved;        // each ended segment's bytes, in list order
};

// The header of a new record: the code and the addresses, each line ended.
std::string resume_record_header(const std::string& code,
                                 const std::vector<std::string>& addresses);
// The line that records a segment's `bytes` (0 and up).
std::string resume_record_line(long long bytes);
// The record `text` holds; nullopt when it is none this program wrote (another first line,
// a header cut short, a line that is no count, more counts than addresses). A last line
// without its line feed is dropped: an append that did not end.
std::optional<ResumeRecord> parse_resume_record(std::string_view text);
