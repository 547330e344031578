/*
 * Creates TUN devices inside named network namespaces. The calling thread joins the target
 * namespace with setns, creates the device there, and returns to its own namespace. The Fd wrapper
 * closes every descriptor opened on the way, on each early return. Only the device's descriptor is
 * released to the caller.
 */
#include "tools/net-relay/tun_posix.hpp"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A descriptor closed when dropped.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

int open_tun(const std::string& name, std::string& error) {
  // Non-blocking, so the relay's read loop can drain the device until EAGAIN.
  Fd tun(open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (tun.get() < 0) {
    error = failed("/dev/net/tun");
    return -1;
  }
  ifreq request{};
  // IFF_NO_PI leaves out the packet-information header, so reads and writes carry bare IP packets.
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  // The request is zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays terminated.
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (ioctl(tun.get(), TUNSETIFF, &request) < 0) {
    error = failed("TUNSETIFF " + name);
    return -1;
  }
  // Released, so the destructor does not close the descriptor being handed back.
  return tun.release();
}

}  // namespace

// A device belongs to the namespace its maker was in when it was made: the thread steps
// into `netns`, makes it and steps back.
int open_tun_in(const std::string& netns, const std::string& name, std::string& error) {
  // The home namespace is opened before leaving it; this is the only way back.
  Fd home(open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC));
  Fd there(open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC));
  if (home.get() < 0 || there.get() < 0) {
    error = failed("network namespace " + netns);
    return -1;
  }
  if (setns(there.get(), CLONE_NEWNET) < 0) {
    error = failed("setns " + netns);
    return -1;
  }
  const int tun = open_tun(name, error);
  // The thread returns home whether or not open_tun succeeded.
  if (setns(home.get(), CLONE_NEWNET) < 0) {
    error = failed("setns back");
    if (tun >= 0) close(tun);
    return -1;
  }
  return tun;
}
