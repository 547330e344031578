# Packages of the program: a .deb on Linux (its shared-library dependencies found by
# dpkg-shlibdeps), a .zip of the two executables and a readme for Windows. Only the
# "program" component goes in: the sample service and the tests stay out.
set(CPACK_PACKAGE_NAME tavro-dl)
set(CPACK_PACKAGE_VENDOR "tavro-dl developers")
set(CPACK_PACKAGE_CONTACT "tavro-dl developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Download a sound of the Tavro music service by its code")
set(CPACK_PACKAGE_DESCRIPTION
    "Resolves a sound's title and HLS segments and saves them joined as <title>.ts, from a small window or from the command line.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};program;/")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tavro-dl_VERSION_ARCH.deb
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
endif()

include(CPack)
