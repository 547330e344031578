# The version of the build machine's nlohmann-json, which the cross build uses as it is.
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake OPTIONAL
        RESULT_VARIABLE _nlohmann_json_version_file)
if(NOT _nlohmann_json_version_file)
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
