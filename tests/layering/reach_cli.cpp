// Compiled with the include roots of one target: a file reaching into another room.
#include "app/cli/json_line.hpp"
