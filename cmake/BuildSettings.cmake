# Build-time settings, configured into <tarnwick/BuildSettings.h>.
set(TARNWICK_BUILD_NUMBER "1" CACHE STRING "Build number shown beside the version")
set(TARNWICK_APP_ID "app.tarnwick.Tarnwick" CACHE STRING "Reverse-DNS application id (also the desktop entry's name)")
set(TARNWICK_WEBSITE "https://tarnwick.app" CACHE STRING
    "Product website base address: release endpoint and download page. https://, or http:// for a loopback host only")
set(TARNWICK_DEVELOPER_SITE "https://tarnwick.app/about" CACHE STRING "About window: the developer's website")
set(TARNWICK_SUPPORT_SITE "https://support.tarnwick.app" CACHE STRING "About window: the support site")
set(TARNWICK_CREDIT "Made for stage managers by the Tarnwick developers" CACHE STRING "About window: credit line")
set(TARNWICK_LEGACY_PREFERENCES "Quillfield/Quillfield.conf" CACHE STRING
    "Earlier edition's preferences file, relative to $XDG_CONFIG_HOME unless absolute")
set(TARNWICK_LEGACY_DATA "Quillfield" CACHE STRING
    "Earlier edition's data folder (still picture and image presets), relative to $XDG_DATA_HOME unless absolute")
set(TARNWICK_LEGACY_DOMAIN "app.quillfield.Quillfield" CACHE STRING "Earlier edition's preferences domain identifier")

# The website must be https, except for a loopback host used by tests and local trials.
if(NOT TARNWICK_WEBSITE MATCHES "^https://[^/]+$" AND
   NOT TARNWICK_WEBSITE MATCHES "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?$")
  message(FATAL_ERROR "TARNWICK_WEBSITE must be an https:// address without a trailing slash "
                      "(http:// only for a loopback host); got '${TARNWICK_WEBSITE}'")
endif()

configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/tarnwick/BuildSettings.h @ONLY)
add_library(tarnwick_build_settings INTERFACE)
target_include_directories(tarnwick_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
