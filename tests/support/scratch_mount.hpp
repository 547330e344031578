// A small file system of its own over a test's directory, to show what a save does when
// the disk is full or the directory read-only (running as root, permissions stop nothing).
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace test_support {

// A tmpfs of `bytes` mounted over `directory` in a mount namespace private to this thread
// and the threads it starts later, so the mount never outlives the test program; unmounted
// again when the owner ends.
class ScratchMount {
 public:
  // nullptr, with the reason in `error`, when this process may not mount (not root).
  static std::unique_ptr<ScratchMount> mount(const std::filesystem::path& directory,
                                             std::size_t bytes, std::string* error);
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  // Makes the mount read-only; what it holds stays readable.
  bool make_read_only();

 private:
  explicit ScratchMount(std::filesystem::path directory) : directory_(std::move(directory)) {}
  std::filesystem::path directory_;
};

}  // namespace test_support
