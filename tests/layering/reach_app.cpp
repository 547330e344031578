// Compiled with the roots of one layer: a web file reaching into app/.
#include "app/file_name.hpp"
