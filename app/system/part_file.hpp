// A download's file while its bytes arrive: a temporary file in the directory it is saved
// in, named ".tavro-dl-<process id>-<n>.part", which takes the place of the saved name in
// one step once the download is done, so that name always holds a whole file. Written in
// large pieces, with write-back to the disk started as it grows, so that the final sync
// has little left. Portable (part_file.cpp), over the platform's file primitives
// (file_primitives.hpp).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "text/text.hpp"

class PartFile {
 public:
  // Makes a new temporary file in `directory`; opened() is false when none could be made
  // (no such directory, no permission, an empty path), and reason() then tells why.
  explicit PartFile(const std::filesystem::path& directory);
  // Opens the file at `path` (made empty when missing) to go on from the bytes it holds:
  // size() starts at its size. Unlike a temporary file it stays where it is when the
  // object goes or the program ends, unless discard() was called; save_as and save_at put
  // it in place as they do a temporary one, in `path`'s directory. Never null; opened() is
  // false when it can't be opened, and reason() then tells why.
  static std::unique_ptr<PartFile> kept_at(const std::filesystem::path& path);
  // Removes the temporary file unless save_as put it in its place (a kept file stays).
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool opened() const;
  // Appends `bytes`; false when the file can't take them (not opened, a full disk, a file
  // size limit, an earlier failure): the file is then of no further use and reason() says
  // why.
  bool append(std::string_view bytes);
  // Writes `bytes` over bytes appended earlier, from `offset`; false when they would reach
  // past size() (nothing written) or the file can't take them, as append.
  bool write_at(long long offset, std::string_view bytes);
  // Writes the bytes gathered for a later write now and frees the memory they held, so a
  // file that waits to be read holds none; false, as append, when the file can't take them.
  bool flush();
  // The bytes appended and not cut back.
  long long size() const;
  // Has every byte appended so far reach the disk; false, as append, when it can't.
  bool sync();
  // A kept file goes when the object does, as a temporary one.
  void discard();
  // Drops every byte after the first `size` (from 0 to size()); false when the system
  // refused, as append.
  bool cut_back(long long size);
  // Has every byte reach the disk and puts the file in the place of `name` (one file name
  // in code page 936, converted here) in its directory, replacing a file of that name in
  // one step, the directory synced so that a crash can't undo the rename. false when it
  // can't (an empty name or one with a separator, a failed write or sync, the rename
  // refused): an earlier file of that name is then as it was, and reason() says why; or
  // when the directory could not be synced after the rename (the file is in place, but a
  // crash could take it away).
  [[nodiscard]] bool save_as(const Text& name);
  // As save_as, in the place of `target`: a path the user chose, as the file system spells
  // it, in the directory the file was made in (a rename goes no further). Its last name is
  // taken as it is (a "\\" in it too, on POSIX). false, as save_as, for a path that ends
  // in a separator or whose last name is "." or "..".
  [[nodiscard]] bool save_at(const std::filesystem::path& target);
  // Hands the bytes kept (the first size()), in order, to `sink` in pieces of at most
  // 1 MiB, so that memory stays flat whatever the size. false when a read failed (reason()
  // says why and the file is of no further use) or when `sink` returned false (reason()
  // stays empty, and the rest is not read). Nothing is handed when size() is 0.
  [[nodiscard]] bool copy_to(const std::function<bool(std::string_view)>& sink);
  // The last failure: the path concerned and the system's message, in UTF-8; empty when
  // nothing failed.
  const std::string& reason() const;
  // For a file that is seldom saved (a copy kept in case another file can't be made):
  // no write-back is started as it grows, so that, removed unsaved, it seldom reaches the
  // disk at all. A save still has every byte reach the disk first.
  void keep_in_cache();

  struct State;

 private:
  PartFile();
  std::unique_ptr<State> state_;
};

// Removes the temporary file of every PartFile of this process that is still open: the
// exit hook calls it so that an ending program leaves none behind. Any thread may call it;
// a PartFile whose file is gone goes on taking bytes and fails its save_as.
void remove_open_part_files();

// Removes from `directory` the temporary files of processes that are gone (killed before
// they could remove their own). A file of a running process, of this one included, and
// any other file stay; a directory that can't be read is left alone.
void remove_stale_part_files(const std::filesystem::path& directory);
