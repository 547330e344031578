// Reaches its platform's folder beside the include roots, through its own folder.
#include "app/system/part_file.hpp"
#include "posix/descriptor_posix.hpp"
