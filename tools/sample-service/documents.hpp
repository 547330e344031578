// The texts the service answers with: the sound's page, its detail record and its playlist.
// `host` is the host[:port] the request named, so that every address points back at the
// server that answered.
#pragma once

#include <string>

#include "tools/sample-service/catalogue.hpp"

namespace sample_service {

// The page: HTML carrying the title once as `title: "<title>（来自@TavroAPP）"` (without the
// marker for PageKind::no_marker), in UTF-8, or in code page 936 for PageKind::gbk.
std::string sound_page(const Sound& sound, const std::string& host);
std::string sound_page_type(const Sound& sound);  // its Content-Type
std::string missing_page();                       // HTML for a code the catalogue lacks

// The detail record: compact JSON whose "source" holds the playlist's "http://" address with
// "\/" for every slash (plain slashes for RecordKind::plain_source, absent for no_source).
std::string detail_record(const Sound& sound, const std::string& host);
std::string missing_record();    // JSON for a code the catalogue lacks
std::string forbidden_record();  // JSON for a request without the expected header lines

// The HLS media playlist, one #EXTINF and one address line per listed segment.
std::string playlist(const Sound& sound, const std::string& host);

}  // namespace sample_service
