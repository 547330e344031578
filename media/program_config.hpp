// AAC's program config element: the channel layout that channel configuration 0 leaves to
// the stream. In ADTS it leads a raw data block (after its 3-bit element id); in an MP4
// file it follows the AudioSpecificConfig's first two bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace media {

struct LeadingProgramConfig {
  std::string config;          // the element as an AudioSpecificConfig carries it
  std::size_t block_bytes = 0;  // bytes of the raw data block it takes, its id included
};

// The program config element that starts the raw data block `raw`; nullopt when the block
// starts with another element, or the element runs past the block or lays out no channel.
std::optional<LeadingProgramConfig> leading_program_config(std::string_view raw);

// The output channels (front, side, back and LFE) that `config`, as leading_program_config
// gives it, lays out; 0 when it can't be read.
std::uint32_t program_config_channels(std::string_view config);

}  // namespace media
