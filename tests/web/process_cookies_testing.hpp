// The cookie store of a test program, linked in place of the program's
// (web/process_cookies.cpp): one a test can start afresh.
#pragma once

// Drops the store with every cookie in it and starts an empty one. Only while no request
// runs.
void reset_test_cookies();
