// Compiled with the roots of one room: a file reaching into app/core/.
#include "app/core/file_name.hpp"
