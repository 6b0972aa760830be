# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (`make package`, or `cpack` in the build folder):
# build/tolvane_<version>_<arch>.deb with what the install rules put under
# /usr. Its library dependencies are computed from the program (dpkg-shlibdeps);
# the dialog font comes from fonts-wine, which no library names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tolvane developers")
set(CPACK_PACKAGE_CONTACT "Tolvane developers <tolvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "console for the services and drivers of the computers on a network")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TOLVANE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-wine)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "avahi-daemon, openssh-client")
# The long description under the summary line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tolvane is a desktop console in which an administrator sees and controls
the services and drivers of the computers of a local network. A tree shows
this computer and those that announce themselves over mDNS; a report list
shows the chosen computer's systemd units (reached over ssh for other
computers) or its kernel modules, with their state and start type. Buttons
start, pause and stop the selected service.")
# Folders in the package are rwxr-xr-x whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only the program's own files: the static libraries, tests and tools of the
# build tree install nothing.
include(CPack)
