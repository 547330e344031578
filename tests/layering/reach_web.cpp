// Compiled with the roots of one layer: a text file reaching into web/.
#include "web/url.hpp"
