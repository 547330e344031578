// Random numbers for the window's skin, over the standard library (random.cpp).
#pragma once

void seed_random();                  // from the system's millisecond tick count
int random_int(int low, int high);   // low + (non-negative draw) mod (high - low + 1)
