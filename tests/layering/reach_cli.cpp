// Compiled with the roots of one room: a file reaching into app/cli/.
#include "app/cli/json_line.hpp"
