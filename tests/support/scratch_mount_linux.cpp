#include "tests/support/scratch_mount.hpp"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace test_support {

namespace {

// Moves the calling thread into a mount namespace of its own, once; threads it starts
// afterwards share it. Mounts made there are seen by no other process and end with it.
bool private_mount_namespace(std::string* error) {
  static thread_local int result = [] {
    if (::unshare(CLONE_NEWNS) != 0) return errno;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    return 0;
  }();
  if (result != 0) *error = std::string("no mount namespace of our own: ") + std::strerror(result);
  return result == 0;
}

}  // namespace

std::unique_ptr<ScratchMount> ScratchMount::mount(const std::filesystem::path& directory,
                                                  std::size_t bytes, std::string* error) {
  if (!private_mount_namespace(error)) return nullptr;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    *error = std::string("mount tmpfs: ") + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<ScratchMount>(new ScratchMount(directory));
}

ScratchMount::~ScratchMount() { ::umount2(directory_.c_str(), MNT_DETACH); }

bool ScratchMount::make_read_only() {
  return ::mount(nullptr, directory_.c_str(), nullptr,
                 MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

}  // namespace test_support
