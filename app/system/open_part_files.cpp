/*
 * Keeps a process-wide set of open part files' State pointers under one mutex: track_part_file
 * adds and erases them, and for_each_open_part_file walks them with that lock held.
 */
#include "app/system/open_part_files.hpp"

#include <mutex>
#include <set>

namespace {

struct OpenFiles {
  std::mutex mutex;
  // A set, so a State registered twice is held once, and erasing one that is absent does nothing.
  std::set<PartFile::State*> files;
};

OpenFiles& open_files() {
  static auto* files = new OpenFiles;  // never destroyed: the exit hook may run late
  return *files;
}

}  // namespace

void track_part_file(PartFile::State* state, bool open) {
  std::lock_guard lock(open_files().mutex);
  if (open) {
    open_files().files.insert(state);
  } else {
    open_files().files.erase(state);
  }
}

void for_each_open_part_file(const std::function<void(PartFile::State&)>& visit) {
  std::lock_guard lock(open_files().mutex);
  for (PartFile::State* state : open_files().files) visit(*state);
}
