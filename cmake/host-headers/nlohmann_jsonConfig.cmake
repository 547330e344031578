# nlohmann-json for the cross build: the build machine's header-only library, made
# visible on its own. Adding all of /usr/include instead would let the machine's C
# headers shadow the target's.
set(_nlohmann_json_host_dir /usr/include/nlohmann)
if(NOT EXISTS ${_nlohmann_json_host_dir}/json.hpp)
  set(nlohmann_json_FOUND FALSE)
  set(nlohmann_json_NOT_FOUND_MESSAGE "${_nlohmann_json_host_dir}/json.hpp is missing (nlohmann-json3-dev)")
  return()
endif()

set(_nlohmann_json_stage ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_nlohmann_json_stage})
if(NOT EXISTS ${_nlohmann_json_stage}/nlohmann)
  file(CREATE_LINK ${_nlohmann_json_host_dir} ${_nlohmann_json_stage}/nlohmann SYMBOLIC)
endif()

if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_nlohmann_json_stage})
endif()
