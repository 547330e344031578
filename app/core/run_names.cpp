// The names files of one run were saved under, and the next free one.
#include "app/core/run_names.hpp"

#include "text/codepage.hpp"
#include "web/ascii.hpp"

// Both taken and add fold with to_ascii_lower, so "Song.ts" and "song.TS" collide.
bool RunNames::taken(std::string_view name) const { return names_.contains(to_ascii_lower(name)); }

void RunNames::add(std::string_view name) { names_.insert(to_ascii_lower(name)); }

int RunNames::first_free(const std::function<std::string(int n)>& name) const {
  // The count starts at 1, where callers give the unnumbered name.
  int n = 1;
  while (taken(name(n))) ++n;
  return n;
}

namespace {

// `stem` as a file name in `format`, numbered " (n)" from 2 on.
Text numbered_name(const Text& stem, int n, SoundFormat format) {
  if (n == 1) return output_file_name(stem, format);
  // For example, n = 3 names the stem "TITLE [CODE] (3)" in the format's extension.
  return output_file_name(concat_text(stem, " (", Text(std::to_string(n)), ")"), format);
}

// `target`, numbered " (n)" before its extension from 2 on, which becomes ".m4a".
std::filesystem::path numbered_target(const std::filesystem::path& target, int n) {
  if (n == 1) return target;
  // Whatever the extension was, it becomes ".m4a": "dir/song.ts" at n = 2 gives "dir/song
  // (2).m4a".
  const std::filesystem::path suffix(" (" + std::to_string(n) + ").m4a");
  return target.parent_path() / (target.stem().native() + suffix.native());
}

}  // namespace

SoundName sound_name_in_run(const RunNames& names, const std::string& code, const Text& title,
                            SoundFormat format) {
  const bool untitled = title.empty();
  const Text named_by = untitled ? utf8_to_gbk(code) : title;
  const Text own = output_file_name(named_by, format);
  // When the name is free, file_name and own are the same text.
  if (!names.taken(own.view())) return {own, own, untitled};
  // The code goes through utf8_to_gbk so that it matches the encoding the title and the stored
  // names are in.
  const Text stem = concat_text(named_by, " [", utf8_to_gbk(code), "]");
  const int n = names.first_free(
      [&](int k) { return std::string(numbered_name(stem, k, format).view()); });
  return {numbered_name(stem, n, format), own, untitled};
}

std::filesystem::path distinct_target(const RunNames& names, const std::filesystem::path& target) {
  // Candidates are compared as their UTF-8 spelling, the same form utf8_of gives callers to add.
  return numbered_target(
      target, names.first_free([&](int k) { return utf8_of(numbered_target(target, k)); }));
}

std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}
