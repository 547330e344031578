// The archive of a batch: a text file of the codes whose sounds were saved whole, one a
// line, so that a later run skips them. Several runs may share one at once: each line is
// appended whole or not at all, durably and under the file's lock
// (app/system/appended_file.hpp), and nothing is ever rewritten. A code goes in only once
// its file's rename is on the disk (PartFile::save_as syncs the directory), so after a
// crash the archive never names a file that is not there.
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
  // blanks around a code are not part of it. A last line without its line feed is passed
  // over too: it may be what a write that did not end left.
  static std::optional<Archive> open(const std::filesystem::path& path, std::error_code& error);

  // Whether `code` (UTF-8, as given) was recorded when the archive was opened or since.
  bool holds(const std::string& code) const;
  // Appends `code` as a line of its own, on the disk when this returns, never joined to a
  // line cut short before it; the system's reason when it could not be (empty: done, else
  // nothing of it is in the file). A code that can't be a line (empty, with a
  // control byte, blanks around it) is not written, and an error says so.
  std::error_code record(const std::string& code);

 private:
  explicit Archive(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
  std::set<std::string> codes_;
};

// Whether `line` (its line end taken off) can name a code as the archive keeps them: not
// empty, no control byte, no blank at either end.
bool is_archived_code(std::string_view line);
