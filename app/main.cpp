// The program's entry: run the window until it is closed, then end the process.
#include "app/handlers.hpp"

int main() { end_program(program_start()); }
