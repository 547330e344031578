// The resume journal: a record appended line by line beside a part file that is kept, and
// a download that fetches only what the part file lacks.
#include "app/core/resume.hpp"

#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "app/core/resume_record.hpp"
#include "app/system/appended_file.hpp"

namespace fs = std::filesystem;

namespace {

// `path` + `suffix`: beside the target, under its name, so a user sees whose it is.
fs::path beside(const fs::path& target, const char* suffix) {
  fs::path path = target;
  path += suffix;
  return path;
}

// A path's last name, in UTF-8, as lines name files.
std::string name_of(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

std::vector<std::string> address_bytes(const TextList& addresses) {
  std::vector<std::string> bytes;
  for (const Text& address : addresses) bytes.emplace_back(address.view());
  return bytes;
}

// The text of the record at `path`: empty when there is none; nullopt, with the reason
// in `error`, when it can't be read.
std::optional<std::string> read_record(const fs::path& path, std::string& error) {
  std::error_code missing;
  if (!fs::exists(fs::symlink_status(path, missing))) return std::string();
  const std::unique_ptr<PartFile> file = PartFile::kept_at(path);
  std::string text;
  if (file->opened() &&
      file->copy_to([&](std::string_view piece) { return text.append(piece), true; }))
    return text;
  error = file->reason();
  return std::nullopt;
}

// Why a record and its part file can't be taken up for `code` and `addresses`; empty
// when they can.
std::string mismatch(const std::optional<ResumeRecord>& record, const std::string& code,
                     const std::vector<std::string>& addresses, long long part_size,
                     const fs::path& record_path, const fs::path& part_path) {
  if (!record) return name_of(record_path) + " is no record this program wrote";
  if (record->code != code) return name_of(record_path) + " is of another code, " + record->code;
  if (record->addresses != addresses) return "the playlist changed since the part was saved";
  long long recorded = 0;
  for (const long long bytes : record->saved) recorded += bytes;
  if (part_size != recorded) {
    return name_of(part_path) + " holds " + std::to_string(part_size) + " bytes, not the " +
           std::to_string(recorded) + " its record names";
  }
  return {};
}

// The journals open in this process, for the exit hook.
struct OpenJournals {
  std::mutex mutex;
  std::set<ResumeJournal*> journals;
};

OpenJournals& open_journals() {
  static auto* open = new OpenJournals;  // never destroyed: the exit hook may run late
  return *open;
}

}  // namespace

std::unique_ptr<ResumeJournal> ResumeJournal::open(const fs::path& target,
                                                   const std::string& code,
                                                   const TextList& addresses, const Say& say) {
  const fs::path record_path = beside(target, ".resume");
  const fs::path part_path = beside(target, ".part");
  std::string error;
  const std::optional<std::string> text = read_record(record_path, error);
  std::unique_ptr<PartFile> part;
  if (text) part = PartFile::kept_at(part_path);
  if (!text || !part->opened()) {
    say("cannot keep the download for --continue (" + (text ? part->reason() : error) +
        "); downloading without it", true);
    return nullptr;
  }
  std::unique_ptr<ResumeJournal> journal(new ResumeJournal(record_path, std::move(part), say));
  {
    std::lock_guard lock(open_journals().mutex);
    open_journals().journals.insert(journal.get());
  }
  journal->directory_ = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::vector<std::string> listed = address_bytes(addresses);
  std::string why;
  if (!text->empty()) {
    const std::optional<ResumeRecord> record = parse_resume_record(*text);
    why = mismatch(record, code, listed, journal->part_->size(), record_path, part_path);
    if (why.empty()) {
      journal->saved_ = record->saved;
      journal->committed_ = journal->part_->size();
      say("continuing " + name_of(part_path) + ": " + std::to_string(journal->done()) + " of " +
          std::to_string(listed.size()) + " segments there", false);
      return journal;
    }
  } else if (journal->part_->size() > 0) {
    why = name_of(part_path) + " has no record of what it holds";
  }
  if (!why.empty()) say("starting afresh: " + why, true);
  if (!journal->start_afresh(code, addresses)) return nullptr;
  return journal;
}

ResumeJournal::~ResumeJournal() {
  std::lock_guard lock(open_journals().mutex);
  open_journals().journals.erase(this);
}

// The part file emptied and synced first, then a new record put in the old one's place in
// one step: whichever a crash interrupts, the two never agree on bytes that are not there.
bool ResumeJournal::start_afresh(const std::string& code, const TextList& addresses) {
  PartFile header(record_.has_parent_path() ? record_.parent_path() : fs::path("."));
  const bool written = part_->cut_back(0) && part_->sync() &&
                       header.append(resume_record_header(code, address_bytes(addresses))) &&
                       header.save_at(record_);
  if (written) return true;
  part_->discard();  // nothing is kept: the emptied part file goes with the journal
  say_("cannot keep the download for --continue (" +
       (part_->reason().empty() ? header.reason() : part_->reason()) +
       "); downloading without it", true);
  return false;
}

int ResumeJournal::failed() const {
  int failed = 0;
  for (const long long bytes : saved_) failed += bytes == 0;
  return failed;
}

bool ResumeJournal::take(std::string_view piece) {
  std::lock_guard lock(mutex_);
  return !settled_ && part_->append(piece);
}

void ResumeJournal::commit() {
  std::lock_guard lock(mutex_);
  if (settled_) return;
  const long long bytes = part_->size() - committed_;
  saved_.push_back(bytes);
  committed_ = part_->size();
  if (!recording_) return;
  if (!part_->sync()) return;  // the part file failed: the download ends on it
  if (const std::error_code error = append_durably(record_, resume_record_line(bytes))) {
    recording_ = false;
    say_("cannot record the download for --continue (" + name_of(record_) + ": " +
         error.message() + "); going on without it", true);
    std::error_code ignored;
    fs::remove(record_, ignored);
  }
}

void ResumeJournal::settle() {
  std::lock_guard lock(mutex_);
  if (settled_ || !part_) return;
  settled_ = true;
  if (part_->size() > committed_) part_->cut_back(committed_);
}

void settle_open_journals() {
  std::lock_guard lock(open_journals().mutex);
  for (ResumeJournal* journal : open_journals().journals) journal->settle();
}

void ResumeJournal::finish() {
  std::lock_guard lock(mutex_);
  std::error_code ignored;
  fs::remove(record_, ignored);
  part_->discard();
  part_.reset();
}
