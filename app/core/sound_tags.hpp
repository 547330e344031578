// What an M4A file this program writes says about itself: its title, the program that wrote
// it and, for a download, the sound's page.
#pragma once

#include <filesystem>
#include <string>

#include "app/core/link_resolution.hpp"
#include "media/m4a_moov.hpp"
#include "text/text.hpp"

// "tavro-dl VERSION", as --version says it and the tags name the program.
[[nodiscard]] std::string program_and_version();

// A download's tags: the title as the page wrote it (empty when it gave none), this program
// and the page of the sound `code` (UTF-8) at the service at `base`.
[[nodiscard]] media::M4aTags download_tags(const ResolvedLinks& links, const Text& base,
                                           const std::string& code);

// A converted file's tags: the source's name without its extension for the title, this
// program, no page.
[[nodiscard]] media::M4aTags converted_tags(const std::filesystem::path& source);
