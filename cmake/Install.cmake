# Where an installed Tarnwick puts its files, laid out as any Linux desktop program:
#   bin/tarnwick                                  the program
#   share/applications/<app id>.desktop           the desktop entry
#   share/icons/hicolor/<size>/apps/tarnwick.png  the icon, plus scalable/apps/tarnwick.svg
#   share/metainfo/<app id>.metainfo.xml          the software-centre description
#   share/man/man1/tarnwick.1.gz                  the manual page
#   share/tarnwick/Clock Backdrops/               the pictures that ship with the still-image feed
# The build tree gets the same share/ layout, so the program run from <build>/bin finds what it
# would find installed. Included at the end of the top-level CMakeLists, when every target exists.
include(GNUInstallDirs)

# The program looks for its pictures at <its own folder>/../share/tarnwick, so the data folder must
# sit beside the program folder exactly as bin/ and share/ do.
file(RELATIVE_PATH _tarnwick_bin_to_data "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}")
if(NOT _tarnwick_bin_to_data STREQUAL "../share")
  message(FATAL_ERROR "Tarnwick finds its data at <bindir>/../share; CMAKE_INSTALL_BINDIR "
                      "'${CMAKE_INSTALL_BINDIR}' and CMAKE_INSTALL_DATADIR '${CMAKE_INSTALL_DATADIR}' break that")
endif()

set(_tarnwick_resources "${CMAKE_SOURCE_DIR}/resources")
set(_tarnwick_share "${CMAKE_BINARY_DIR}/share")
# The metainfo file in the source tree carries the default id; a build with another id renames it.
set(_tarnwick_default_app_id "app.tarnwick.Tarnwick")

if(TARGET tarnwick)
  install(TARGETS tarnwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Desktop entry: named after the application id, which the program also announces as its desktop
# file name, so the shell can match a running window to its entry and icon.
configure_file("${_tarnwick_resources}/tarnwick.desktop"
               "${_tarnwick_share}/applications/${TARNWICK_APP_ID}.desktop" COPYONLY)
install(FILES "${_tarnwick_share}/applications/${TARNWICK_APP_ID}.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Icons, named "tarnwick" as the desktop entry's Icon key says.
foreach(size 16 22 24 32 48 64 128 256 512)
  install(FILES "${_tarnwick_resources}/icons/hicolor/${size}x${size}/apps/tarnwick.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES "${_tarnwick_resources}/icons/tarnwick.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Software-centre metadata; its id and launchable follow TARNWICK_APP_ID.
set(_tarnwick_metainfo_source "${_tarnwick_resources}/${_tarnwick_default_app_id}.metainfo.xml")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_tarnwick_metainfo_source}")
file(READ "${_tarnwick_metainfo_source}" _tarnwick_metainfo)
string(REPLACE "${_tarnwick_default_app_id}" "${TARNWICK_APP_ID}" _tarnwick_metainfo "${_tarnwick_metainfo}")
if(NOT _tarnwick_metainfo MATCHES "<release version=\"${PROJECT_VERSION}\"")
  message(WARNING "${_tarnwick_metainfo_source} has no <release> for version ${PROJECT_VERSION}: "
                  "add one before packaging")
endif()
file(CONFIGURE OUTPUT "${_tarnwick_share}/metainfo/${TARNWICK_APP_ID}.metainfo.xml"
     CONTENT "${_tarnwick_metainfo}" @ONLY)
install(FILES "${_tarnwick_share}/metainfo/${TARNWICK_APP_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual page, compressed as Debian ships them (-n leaves out the time stamp: the same page gives
# the same bytes). Done while configuring, so an install never waits for a build step.
set(_tarnwick_man_source "${_tarnwick_resources}/tarnwick.1")
set(_tarnwick_man_page "${_tarnwick_share}/man/man1/tarnwick.1.gz")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_tarnwick_man_source}")
file(MAKE_DIRECTORY "${_tarnwick_share}/man/man1")
execute_process(COMMAND gzip -9 -n -c "${_tarnwick_man_source}" OUTPUT_FILE "${_tarnwick_man_page}"
                RESULT_VARIABLE _tarnwick_gzip_result)
if(NOT _tarnwick_gzip_result EQUAL 0)
  message(FATAL_ERROR "could not compress ${_tarnwick_man_source}: ${_tarnwick_gzip_result}")
endif()
install(FILES "${_tarnwick_man_page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The built-in backdrops, drawn at build time into the build tree's share/ folder.
if(TARGET tarnwick_backdrops)
  install(DIRECTORY "${_tarnwick_share}/tarnwick/Clock Backdrops" DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwick)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
