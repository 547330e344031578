# The usage's pieces (docs/usage.cmake) as the option tables of the bash and zsh
# completions. An argument named FILE completes file names, DIR directory names, a choice
# ("ts|m4a") its words, and any other argument nothing.
include(${CMAKE_CURRENT_LIST_DIR}/usage.cmake)

# Sets BASH_ARGUMENT_CASES, BASH_WORDS and ZSH_ARGUMENTS in the caller's scope.
function(completion_pieces usage_text)
  usage_parse("${usage_text}")
  set(cases "")
  set(words "")
  set(zsh_lines "")

  # The options, then the modes the forms name and the options don't (--resolve, ...).
  foreach(item IN LISTS USAGE_OPTIONS USAGE_MODES)
    usage_option_fields("${item}")
    set(names "${long}")
    if(NOT short STREQUAL "")
      list(PREPEND names "${short}")
    endif()
    list(APPEND words ${names})
    _completion_action("${arg}" bash_action zsh_action)
    _completion_zsh_text("${description}" description)
    string(REPLACE ";" "|" pattern "${names}")
    if(NOT arg STREQUAL "")
      string(APPEND cases "    ${pattern}) ${bash_action}\n      return ;;\n")
    endif()
    foreach(name IN LISTS names)
      set(zsh_line "${name}[${description}]")
      if(NOT arg STREQUAL "")
        string(APPEND zsh_line ":${arg}:${zsh_action}")
      endif()
      string(APPEND zsh_lines "  '${zsh_line}' \\\n")
    endforeach()
  endforeach()

  list(JOIN words " " words)
  foreach(piece cases words zsh_lines)
    usage_unescape(${piece} "${${piece}}")
  endforeach()
  set(BASH_ARGUMENT_CASES "${cases}" PARENT_SCOPE)
  set(BASH_WORDS "${words}" PARENT_SCOPE)
  set(ZSH_ARGUMENTS "${zsh_lines}" PARENT_SCOPE)
endfunction()

function(_completion_action arg out_bash out_zsh)
  if(arg STREQUAL "FILE")
    set(${out_bash} "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")" PARENT_SCOPE)
    set(${out_zsh} "_files" PARENT_SCOPE)
  elseif(arg STREQUAL "DIR")
    set(${out_bash} "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")" PARENT_SCOPE)
    set(${out_zsh} "_files -/" PARENT_SCOPE)
  elseif(arg MATCHES "^[a-z0-9]+(\\|[a-z0-9]+)+$")  # a choice, "ts|m4a": its words
    string(REPLACE "|" " " choices "${arg}")
    set(${out_bash} "mapfile -t COMPREPLY < <(compgen -W \"${choices}\" -- \"$cur\")" PARENT_SCOPE)
    set(${out_zsh} "(${choices})" PARENT_SCOPE)
  else()
    set(${out_bash} ":" PARENT_SCOPE)  # a value of the user's own: nothing to offer
    set(${out_zsh} " " PARENT_SCOPE)
  endif()
endfunction()

# A description as it may stand between [ and ] inside single quotes.
function(_completion_zsh_text text out)
  string(REPLACE "'" "'\\''" text "${text}")
  string(REPLACE "[" "\\[" text "${text}")
  string(REPLACE "]" "\\]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
