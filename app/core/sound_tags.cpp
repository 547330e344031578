// The tags of the M4A files the program writes.
#include "app/core/sound_tags.hpp"

#include "app/core/run_names.hpp"
#include "app/core/service.hpp"
#include "text/cp936_unicode.hpp"

#ifndef TAVRO_VERSION
#error "TAVRO_VERSION must give the program's version"
#endif

std::string program_and_version() { return "tavro-dl " TAVRO_VERSION; }

media::M4aTags download_tags(const ResolvedLinks& links, const Text& base,
                             const std::string& code) {
  // The base is ASCII, the same in code page 936 and UTF-8: the address is UTF-8 whole.
  const Text page = sound_page_address(Text(cp936_to_utf8(base)), Text(code));
  return {links.title_utf8, program_and_version(), std::string(page.view())};
}

media::M4aTags converted_tags(const std::filesystem::path& source) {
  return {utf8_of(source.stem()), program_and_version(), ""};
}
