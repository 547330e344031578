// Compiled with the roots of one room: a file reaching into app/gui/.
#include "app/gui/window.hpp"
