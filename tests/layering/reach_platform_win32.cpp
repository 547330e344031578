// Compiled with the include roots of one target: a file reaching into another room.
#include "app/system/win32/handle_win32.hpp"
