# Reads app/resources/usage.txt, the one source of the program's usage, into pieces the manual page
# and the shell completions are written from. The text's shape:
#   usage: tavro-dl FORM            DESCRIPTION       (further forms indented under it;
#          tavro-dl FORM ...                           a line of spaces and words alone
#                                   DESCRIPTION        continues the last description)
#   <blank line> ABOUT paragraph <blank line>
#   options:
#     -s, --long ARG          DESCRIPTION            (short form optional; deeper-indented
#         --long              DESCRIPTION             lines continue the description)
#   <blank line> anything else (read by nobody here)
# Sets, in the caller's scope:
#   USAGE_FORMS     list of "FORM|DESCRIPTION"
#   USAGE_ABOUT     the paragraph, its lines joined by spaces
#   USAGE_OPTIONS   list of "SHORT|LONG|ARG|DESCRIPTION" (SHORT and ARG may be empty)
#   USAGE_MODES     the modes the forms name and the options don't ("--resolve", ...), each
#                   once, as options without a short name or argument: "|LONG||DESCRIPTION"
#                   with the description of the first form it begins
# where "|" stands for the record separator (ASCII 30): usage_fields splits an item.
# A ";" in the text is kept as the unit separator (ASCII 31) so that list items stay
# whole (see usage_unescape).
string(ASCII 31 _usage_semicolon)
string(ASCII 30 _usage_field)  # between the fields of an item
function(usage_parse text)
  string(REPLACE ";" "${_usage_semicolon}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(part forms)
  set(forms "")
  set(about "")
  set(options "")
  foreach(line IN LISTS lines)
    if(part STREQUAL "forms")
      if(line STREQUAL "")
        set(part about)
      elseif(line MATCHES "^(usage:)? +(tavro-dl.*)$")
        _usage_split("${CMAKE_MATCH_2}" form description)
        list(APPEND forms "${form}${_usage_field}${description}")
      elseif(line MATCHES "^ +(.+)$" AND forms)
        _usage_continue(forms " ${CMAKE_MATCH_1}")
      endif()
    elseif(part STREQUAL "about")
      if(line STREQUAL "options:")
        set(part options)
      elseif(NOT line STREQUAL "")
        string(APPEND about " ${line}")
      endif()
    elseif(part STREQUAL "options")
      if(line STREQUAL "")
        break()
      elseif(line MATCHES "^  (-[a-zA-Z]), (--[a-z0-9-]+)(.*)$")
        _usage_option(options "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}")
      elseif(line MATCHES "^      (--[a-z0-9-]+)(.*)$")
        _usage_option(options "" "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
      elseif(line MATCHES "^ +(.+)$" AND options)
        _usage_continue(options " ${CMAKE_MATCH_1}")
      endif()
    endif()
  endforeach()
  string(STRIP "${about}" about)
  _usage_modes("${forms}" "${options}" modes)
  set(USAGE_FORMS "${forms}" PARENT_SCOPE)
  set(USAGE_ABOUT "${about}" PARENT_SCOPE)
  set(USAGE_OPTIONS "${options}" PARENT_SCOPE)
  set(USAGE_MODES "${modes}" PARENT_SCOPE)
endfunction()

# The option that begins a form ("tavro-dl --resolve ..."), as an option item, unless an
# option or an earlier form has it already.
function(_usage_modes forms options out)
  set(taken "")
  foreach(item IN LISTS options)
    usage_option_fields("${item}")
    list(APPEND taken "${long}")
  endforeach()
  set(modes "")
  foreach(item IN LISTS forms)
    usage_fields(fields "${item}")
    list(GET fields 0 form)
    list(GET fields 1 description)
    if(form MATCHES "^tavro-dl (--[a-z0-9-]+)" AND NOT CMAKE_MATCH_1 IN_LIST taken)
      list(APPEND taken "${CMAKE_MATCH_1}")
      set(f "${_usage_field}")
      list(APPEND modes "${f}${CMAKE_MATCH_1}${f}${f}${description}")
    endif()
  endforeach()
  set(${out} "${modes}" PARENT_SCOPE)
endfunction()

# Appends an option's item; `rest` is what follows its names: " ARG   DESCRIPTION" or
# "   DESCRIPTION".
function(_usage_option list_name short long rest)
  set(arg "")
  set(description "")
  if(rest MATCHES "^ ([^ ]+)  +(.*)$")
    set(arg "${CMAKE_MATCH_1}")
    set(description "${CMAKE_MATCH_2}")
  elseif(rest MATCHES "^  +(.*)$")
    set(description "${CMAKE_MATCH_1}")
  elseif(rest MATCHES "^ ([^ ]+)$")
    set(arg "${CMAKE_MATCH_1}")
  endif()
  set(f "${_usage_field}")
  list(APPEND ${list_name} "${short}${f}${long}${f}${arg}${f}${description}")
  set(${list_name} "${${list_name}}" PARENT_SCOPE)
endfunction()

# "WORDS   DESCRIPTION": what stands before the first run of two or more spaces, and after.
function(_usage_split line out_words out_description)
  string(STRIP "${line}" line)
  if(line MATCHES "^(.*[^ ])  +(.*)$")
    set(${out_words} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(${out_description} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  else()
    set(${out_words} "${line}" PARENT_SCOPE)
    set(${out_description} "" PARENT_SCOPE)
  endif()
endfunction()

# Appends `more` to the description of the list's last item.
function(_usage_continue list_name more)
  set(items "${${list_name}}")
  list(POP_BACK items last)
  if(last MATCHES "${_usage_field}$")
    string(STRIP "${more}" more)
  endif()
  list(APPEND items "${last}${more}")
  set(${list_name} "${items}" PARENT_SCOPE)
endfunction()

# Undoes the ";" escape of usage_parse.
function(usage_unescape out text)
  string(REPLACE "${_usage_semicolon}" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The fields of an item of USAGE_FORMS or USAGE_OPTIONS, as a list.
function(usage_fields out item)
  string(REPLACE "${_usage_field}" ";" item "${item}")
  set(${out} "${item}" PARENT_SCOPE)
endfunction()

# An option item of USAGE_OPTIONS taken apart into `short`, `long`, `arg` and
# `description` in the caller's scope.
macro(usage_option_fields item)
  usage_fields(_usage_option "${item}")
  list(GET _usage_option 0 short)
  list(GET _usage_option 1 long)
  list(GET _usage_option 2 arg)
  list(GET _usage_option 3 description)
endmacro()
