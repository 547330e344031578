// Bytes on a bare loopback socket, for what an httplib client can't show: the order of the
// header lines it sends and the exact size of a response's header block.
#pragma once

#include <chrono>
#include <string>

namespace service_test {

// Sends `request` to 127.0.0.1:`port` and returns everything received until the peer
// closes or `limit` passes (send "Connection: close" to get the whole answer quickly).
std::string raw_exchange(int port, const std::string& request, std::chrono::milliseconds limit);

}  // namespace service_test
