# Writes the manual page and the completions from a usage text, as the build does from
# app/resources/usage.txt. Usage: cmake -DUSAGE=FILE -DSOURCE=DIR -DOUT=DIR -P render-usage.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE}/docs/man.cmake)
include(${SOURCE}/docs/completion.cmake)
file(READ ${USAGE} usage)
set(PROJECT_VERSION 0.0.0)
man_pieces("${usage}")
configure_file(${SOURCE}/docs/tavro-dl.1.in ${OUT}/tavro-dl.1 @ONLY)
completion_pieces("${usage}")
configure_file(${SOURCE}/docs/completion/tavro-dl.bash.in ${OUT}/tavro-dl.bash @ONLY)
configure_file(${SOURCE}/docs/completion/_tavro-dl.in ${OUT}/_tavro-dl @ONLY)
