# The usage's pieces (docs/usage.cmake) as roff for the manual page. Option names are set
# in bold, the argument names the forms and options use (CODE, FILE, ...) in italics, and
# every hyphen is the minus sign a reader types.
include(${CMAKE_CURRENT_LIST_DIR}/usage.cmake)

# Sets MAN_SYNOPSIS, MAN_ABOUT and MAN_OPTIONS in the caller's scope from `usage_text`.
function(man_pieces usage_text)
  usage_parse("${usage_text}")
  _man_argument_names(names)

  set(synopsis "")
  foreach(item IN LISTS USAGE_FORMS)
    usage_fields(fields "${item}")
    list(GET fields 0 form)
    _man_fonts("${form}" "${names}" form)
    string(APPEND synopsis ".br\n${form}\n")
  endforeach()

  set(options "")
  foreach(item IN LISTS USAGE_OPTIONS)
    usage_option_fields("${item}")
    set(head "${long}")
    if(NOT short STREQUAL "")
      set(head "${short}, ${long}")
    endif()
    if(NOT arg STREQUAL "")
      string(APPEND head " ${arg}")
    endif()
    _man_fonts("${head}" "${names}" head)
    _man_fonts("${description}" "${names}" description)
    string(APPEND options ".TP\n${head}\n${description}\n")
  endforeach()

  _man_escape("${USAGE_ABOUT}" about)
  foreach(piece synopsis about options)
    usage_unescape(${piece} "${${piece}}")
  endforeach()
  set(MAN_SYNOPSIS "${synopsis}" PARENT_SCOPE)
  set(MAN_ABOUT "${about}" PARENT_SCOPE)
  set(MAN_OPTIONS "${options}" PARENT_SCOPE)
endfunction()

# The words in capitals of the forms and of the options' arguments (CODE, FILE, N, ...).
function(_man_argument_names out)
  set(words "")
  foreach(item IN LISTS USAGE_FORMS USAGE_OPTIONS)
    usage_fields(fields "${item}")
    list(LENGTH fields count)
    if(count EQUAL 2)
      list(GET fields 0 words_here)  # a form
    else()
      list(GET fields 2 words_here)  # an option's argument
    endif()
    string(APPEND words " ${words_here}")
  endforeach()
  string(REGEX MATCHALL "[A-Z]+" found "${words}")
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Marks fonts with control characters first, escapes, then turns the marks into roff.
function(_man_fonts text names out)
  string(ASCII 1 bold)
  string(ASCII 2 italic)
  string(ASCII 3 roman)
  string(REGEX REPLACE "^tavro-dl" "${bold}tavro-dl${roman}" text "${text}")
  string(REGEX REPLACE "(^|[ [(|\"])(--?[a-z][a-z0-9-]*)" "\\1${bold}\\2${roman}" text "${text}")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "(^|[^A-Za-z])${name}([^A-Za-z]|$)" "\\1${italic}${name}${roman}\\2" text
                         "${text}")
    # A second pass for names that stand next to each other ("CODE CODE").
    string(REGEX REPLACE "(^|[^A-Za-z${italic}])${name}([^A-Za-z]|$)" "\\1${italic}${name}${roman}\\2" text
                         "${text}")
  endforeach()
  _man_escape("${text}" text)
  string(REPLACE "${bold}" "\\fB" text "${text}")
  string(REPLACE "${italic}" "\\fI" text "${text}")
  string(REPLACE "${roman}" "\\fR" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_man_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
