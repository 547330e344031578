// Compiled with the include roots of one target: a file reaching into another room.
#include "app/system/posix/descriptor_posix.hpp"
