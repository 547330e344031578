// The archive of a batch: a text file of the codes whose sounds were saved whole, one a
// line, so that a later run skips them. Several runs may share one at once: each line is
// appended whole and durably (app/system/appended_file.hpp), and nothing is ever rewritten.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class Archive {
 public:
  // Reads the archive at `path` (made empty when missing); nullopt, with the system's
  // reason in `error`, when it can't be read or appended to. Lines that are no code (empty,
  // blank, holding a control byte) are passed over, and one that is not UTF-8 text matches
  // no code, since the command line takes none that isn't. Lines may end "\n" or "\r\n";
  // blanks around a code are not part of it.
  static std::optional<Archive> open(const std::filesystem::path& path, std::error_code& error);

  // Whether `code` (UTF-8, as given) was recorded when the archive was opened or since.
  bool holds(const std::string& code) const;
  // Appends `code` as a line of its own, on the disk when this returns; the system's
  // reason when it could not be (empty: done). A code that can't be a line (empty, with a
  // control byte, blanks around it) is not written, and an error says so.
  std::error_code record(const std::string& code);

 private:
  explicit Archive(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
  std::set<std::string> codes_;
  bool ends_line_ = true;  // the file ends with a line feed, or is empty
};

// Whether `line` (its line end taken off) can name a code as the archive keeps them: not
// empty, no control byte, no blank at either end.
bool is_archived_code(std::string_view line);
