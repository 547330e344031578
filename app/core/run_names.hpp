// How files are named within one run, so that a later file whose name is the same does not
// replace an earlier one of the run. Names are compared with ASCII letters folded, as a
// Windows file system compares them.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "app/core/file_name.hpp"
#include "text/text.hpp"

// The names of the files a run has saved, each as its caller spells it (the code page 936
// name of a sound, the UTF-8 path of a converted file).
class RunNames {
 public:
  [[nodiscard]] bool taken(std::string_view name) const;
  void add(std::string_view name);
  // The first n of 1, 2, 3 and so on whose name(n) no file of the run took.
  [[nodiscard]] int first_free(const std::function<std::string(int n)>& name) const;

 private:
  std::set<std::string> names_;
};

// The name a sound is saved under in its directory, in its format.
struct SoundName {
  Text file_name;         // the one to save under
  Text own;               // the sound's own: file_name unless the run took it earlier
  bool untitled = false;  // named by its code: the page gave no title
};

// The sound's name: its safe title's, or, with no title (the page failed), its code's
// (`code`, UTF-8), not ".ts", which would be hidden on POSIX and the same for every such
// sound; when the run took that name, "TITLE [CODE].ts", then "TITLE [CODE] (2).ts" and so
// on (".m4a" for that format).
[[nodiscard]] SoundName sound_name_in_run(const RunNames& names, const std::string& code,
                                          const Text& title, SoundFormat format);

// `target` (a converted file) when the run wrote no file there; else "NAME (2).m4a",
// "NAME (3).m4a" and so on beside it. Paths are compared as their UTF-8 spelling.
[[nodiscard]] std::filesystem::path distinct_target(const RunNames& names,
                                                    const std::filesystem::path& target);
// The UTF-8 spelling of `path`, as RunNames keeps a path and as the lines name it.
[[nodiscard]] std::string utf8_of(const std::filesystem::path& path);
