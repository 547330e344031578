// Compiled with the roots of one room: a file reaching into a platform's folder.
#include "app/system/posix/descriptor_posix.hpp"
