// The digest of a whole sound, for checks: what a client gets by fetching every listed
// segment in playlist order and joining the bodies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/sample-service/catalogue.hpp"
#include "tools/sample-service/stop_signal.hpp"

namespace sample_service {

struct SoundDigest {
  std::uint64_t bytes = 0;
  std::string sha256;  // 64 lower-case hex digits
};

// Nullopt when a listed segment never delivers a whole body (cut or hanging), and when
// `stop` is raised meanwhile (a huge synthetic sound takes long).
std::optional<SoundDigest> sound_digest(const Sound& sound, const StopSignal& stop);

}  // namespace sample_service
