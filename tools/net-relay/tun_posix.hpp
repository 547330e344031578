// A TUN device made inside a named network namespace (one of `ip netns add`), read and
// written from this process, which stays in its own namespace.
#pragma once

#include <string>

// A non-blocking descriptor of a new TUN device `name` (raw IP packets, no header before
// them) in the namespace /var/run/netns/`netns`; -1 with `error` set when it can't be made.
int open_tun_in(const std::string& netns, const std::string& name, std::string& error);
