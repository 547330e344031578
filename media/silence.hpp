// A raw AAC frame of silence for a given format: what fills a gap in a stream's time so
// that the frames after it keep their place.
#pragma once

#include <string>

#include "media/adts.hpp"

namespace media {

// One raw AAC frame (no ADTS header) that decodes to 1024 samples of silence on every
// channel of `format`: each channel element with no spectral data. Empty for a format it
// can't be made for (object types other than Main, LC and LTP; channel configurations
// other than 1 to 7).
std::string silent_frame(const AacFormat& format);

}  // namespace media
