// Names its headers by their rooms' folders: nothing found beside the file itself.
#include "app/core/file_name.hpp"
#include <string>
