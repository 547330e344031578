# The command line's options as a C++ table, from the usage (docs/usage.cmake reads it):
# one row per option of its "options:" section, then one per mode its forms begin with
# (--resolve, ...). Each row's enumerator is the long name with "_" for "-", and a "_"
# after it when that is a C++ keyword (--continue: continue_).
include(${PROJECT_SOURCE_DIR}/docs/usage.cmake)

# Sets CLI_OPTION_NAMES (the enumerators) and CLI_OPTION_ROWS (the table's rows) in the
# caller's scope from `usage_text`.
set(_cli_keywords break case continue default delete do else for goto if new return switch
                  this throw try using while)

function(cli_option_pieces usage_text)
  usage_parse("${usage_text}")
  set(names "")
  set(rows "")
  foreach(item IN LISTS USAGE_OPTIONS USAGE_MODES)
    usage_option_fields("${item}")
    usage_unescape(arg "${arg}")
    string(REGEX REPLACE "^--" "" long "${long}")
    string(REPLACE "-" "_" name "${long}")
    if(name IN_LIST _cli_keywords)
      string(APPEND name "_")
    endif()
    set(short_char "'\\0'")
    if(short MATCHES "^-(.)$")
      set(short_char "'${CMAKE_MATCH_1}'")
    endif()
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(APPEND names "  ${name},\n")
    string(APPEND rows "    {CliOption::${name}, ${short_char}, \"${long}\", \"${arg}\"},\n")
  endforeach()
  set(CLI_OPTION_NAMES "${names}" PARENT_SCOPE)
  set(CLI_OPTION_ROWS "${rows}" PARENT_SCOPE)
endfunction()
