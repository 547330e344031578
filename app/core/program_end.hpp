// The end of the program, as the routines see it: once it has begun, no download makes a
// part file or saves one, and the part files open at that moment are removed.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

class PartFile;

// Guards g_program_ending. A download holds it from naming its file until the file is in
// place, so the end waits for a save in progress, and a download that comes later finds the
// program ending and saves nothing.
extern std::mutex g_program_ending_lock;
extern bool g_program_ending;

// Starts the program's state afresh: not ending, and `exit_hook` to run when end_program
// is called (end_downloads when none is given).
void start_program_state(void (*exit_hook)() = nullptr);
// Marks the program as ending and removes the part files open now; a download under way
// stops at its next segment and saves nothing.
void end_downloads();
// A new part file in `directory`, made under g_program_ending_lock so that none appears once
// the end has begun; null when it has.
[[nodiscard]] std::unique_ptr<PartFile> part_file_unless_ending(const std::filesystem::path& directory);
// Whether the program has begun to end.
[[nodiscard]] bool program_ending();
// Ends the process: runs the exit hook, flushes the standard streams and exits without
// static destructors, so a download thread still running touches nothing freed.
[[noreturn]] void end_program(int status);
