// --continue: a download that ends early keeps its part file beside its target
// ("TARGET.part") and a record of what it holds ("TARGET.resume", resume_record.hpp),
// both synced as each segment ends; a later run of the same code into the same place
// takes up where it stopped.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/system/part_file.hpp"
#include "text/text.hpp"

class ResumeJournal {
 public:
  // Tells one line (UTF-8, no line feed) of what the journal did (`trouble` false: it
  // goes on from where a run stopped) or could not do (true: it starts afresh, or keeps
  // nothing).
  using Say = std::function<void(const std::string& line, bool trouble)>;

  // The journal of `code` (UTF-8) downloading `addresses` into `target`. Takes up the
  // record and part file found beside it when they are of that code and those addresses
  // and agree; else starts them afresh, with a line that says why (none when there was
  // nothing). Null, with a line that says why, when the record or the part file can't be
  // read or written: the download then goes on without one.
  static std::unique_ptr<ResumeJournal> open(const std::filesystem::path& target,
                                             const std::string& code,
                                             const TextList& addresses, const Say& say);
  ~ResumeJournal();
  ResumeJournal(const ResumeJournal&) = delete;
  ResumeJournal& operator=(const ResumeJournal&) = delete;

  // The segments that ended before this run (in list order, from the first), how many
  // of them brought nothing, and the bytes the part file holds of them.
  int done() const { return static_cast<int>(saved_.size()); }
  int failed() const;
  // The part file: the segments' bytes joined, the first done() segments' already there.
  PartFile& part() { return *part_; }
  // The directory the part file is in, where a download's spools go too.
  const std::filesystem::path& directory() const { return directory_; }
  // Adds a piece of the next segment's bytes to the part file; false when it refused, or
  // once the program has begun to end.
  bool take(std::string_view piece);
  // The next segment in list order has ended, its bytes those taken since the last
  // commit (none: it brought no whole segment): has them reach the disk, then records
  // them. A record that can't be written is said once and removed, and the journal
  // records nothing more: the download goes on without resume.
  void commit();
  // The download is over and its file in place: the record goes, and the part file too
  // unless it was put in place.
  void finish();
  // The program is ending: cuts the part file back to the bytes the record names (a
  // segment that was coming onto it when the end came is not kept), and takes nothing more.
  void settle();

 private:
  ResumeJournal(std::filesystem::path record, std::unique_ptr<PartFile> part, Say say)
      : record_(std::move(record)), part_(std::move(part)), say_(std::move(say)) {}
  bool start_afresh(const std::string& code, const TextList& addresses);

  std::mutex mutex_;  // the download's thread and the exit hook's
  bool settled_ = false;
  std::filesystem::path record_;
  std::filesystem::path directory_;
  std::unique_ptr<PartFile> part_;
  Say say_;
  std::vector<long long> saved_;  // each ended segment's bytes, in list order
  long long committed_ = 0;       // the part file's bytes the record accounts for
  bool recording_ = true;
};

// Settles every journal open now, so that what the program leaves as it ends agrees with
// its record; the exit hook calls it. Any thread may.
void settle_open_journals();
