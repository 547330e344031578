// The program's entry: with no word on its command line it runs the window until the
// window is closed; with words it does what they say without a window. Either way it then
// ends the process.
#include <string>
#include <vector>

#include "app/cli/cli_args.hpp"
#include "app/cli/command_line.hpp"
#include "app/core/program_end.hpp"
#include "app/gui/handlers.hpp"
#include "app/system/console.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> words = command_line_words(argc, argv);
  if (words.empty()) end_program(window_start());
  attach_parent_console();
  end_program(command_line_start(parse_cli_args(words)));
}
