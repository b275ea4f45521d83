# The Debian package: `cpack -G DEB` in the build tree writes tarnwick_<version>_<arch>.deb there.
# Library dependencies are read from the binary by dpkg-shlibdeps; the ones it cannot see (fonts the
# face asks for by name, the PipeWire daemon the feeds talk to) are listed here.
set(TARNWICK_PACKAGE_MAINTAINER "Tarnwick developers <packages@tarnwick.app>"
    CACHE STRING "Maintainer field of the Debian package: Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "Tarnwick developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TARNWICK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show clock with OSC remote control and video feeds")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwick draws an analog clock face whose time follows the time of day or
runs a show time of its own: a start time, a speed from 0.01x to 1000x,
forward or reverse, an optional stop time, pause and resume, and catch-ups
to live time or to a target time.

It obeys OSC commands on a UDP port, reports its events and fires timed OSC
messages to an OSC receiver or to a QLab workspace, and publishes its face,
a digital readout and a still image as PipeWire video sources for other
programs. Settings files (JSON) carry a show's clock configuration,
appearance and timed messages.")
# Installed paths are relative to /usr whatever prefix the build tree was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories the package creates are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNWICK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TARNWICK_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The numerals and readouts fall back to DejaVu Sans Mono when JetBrains Mono is missing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# Wanted, not required: the video feeds need a PipeWire daemon, JetBrains Mono is the preferred
# face for numerals and readouts, and the Wayland plugin gives a native window where XWayland would
# otherwise stand in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire, fonts-jetbrains-mono, qt6-wayland")
# The OSC command-line tools the manual page uses in its examples.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "liblo-tools")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
