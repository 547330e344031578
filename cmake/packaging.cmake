# Packages of the program: a .deb on Linux (its shared-library dependencies found by
# dpkg-shlibdeps), a .zip of the two executables, a readme, the licence and the notices of
# the runtime code linked into them for Windows. Only the "program" component goes in: the
# sample service and the tests stay out.
set(CPACK_PACKAGE_NAME tavro-dl)
set(CPACK_PACKAGE_VENDOR "${TAVRO_MAINTAINER_NAME}")
set(CPACK_PACKAGE_CONTACT "${TAVRO_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TAVRO_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Download a sound of the Tavro music service by its code")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};program;/")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tavro-dl_VERSION_ARCH.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRO_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  # The extended description (CPack puts the summary above it): lines of at most 79
  # characters, a paragraph break written as " .". No double quotes: CPack splits on them.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Type a sound's code in the window and press a button: the tool fetches the
sound's page, detail record and HLS playlist and lists the addresses of its
media segments. Press the other: it fetches every segment and saves them
joined as one .ts file named after the sound's title.
.
The same program works from the command line, without a window or display:
tavro-dl --resolve CODE prints one JSON line per code, and
tavro-dl --download CODE -d DIR saves each sound in DIR.]=])
endif()

include(CPack)
