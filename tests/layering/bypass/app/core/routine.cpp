// Reaches app/gui/ from app/core/ beside the include roots, through its own folder.
#include "app/core/file_name.hpp"
#include "../gui/window.hpp"
