// The service's address layout, shared by the routes that answer and the documents that link.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sample_service {

// "/sound/<code>": the sound's page (the program asks with the query "?wp").
inline std::string page_path(std::string_view code) {
  return "/sound/" + std::string(code);
}

// "/hls/<code>/index.m3u8": the playlist, beside its segments so relative lines resolve.
inline std::string playlist_path(std::string_view code) {
  return "/hls/" + std::string(code) + "/index.m3u8";
}

// "/hls/<code>/<index><extension>", extension ".ts" unless given.
inline std::string segment_path(std::string_view code, std::size_t index,
                                std::string_view extension = ".ts") {
  return "/hls/" + std::string(code) + "/" + std::to_string(index) + std::string(extension);
}

// "/hls/<code>/key.bin": the key a playlist with a key line names.
inline std::string key_path(std::string_view code) {
  return "/hls/" + std::string(code) + "/key.bin";
}

struct SegmentAddress {
  std::string code;
  std::size_t index = 0;
};

// The code and index of "/hls/<code>/<index>.ts" (a path without query, already decoded),
// the index in decimal without leading zero and under 10^6; nullopt for any other path.
std::optional<SegmentAddress> parse_segment_path(std::string_view path);

}  // namespace sample_service
