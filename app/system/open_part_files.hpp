// The part files of this process that are open, so that the exit hook can remove them.
// PartFile registers each one's State as it opens and closes it.
#pragma once

#include <functional>

#include "app/system/part_file.hpp"

// Registers `state` as open, or no longer open; any thread may call it.
void track_part_file(PartFile::State* state, bool open);

// Calls `visit` with each open part file's state, holding the registry's lock throughout,
// so that none opens or closes meanwhile.
void for_each_open_part_file(const std::function<void(PartFile::State&)>& visit);
