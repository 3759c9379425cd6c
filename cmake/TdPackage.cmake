# The Debian package, made by CPack from the install rules:
#   cpack --config build/CPackConfig.cmake -B OUT   (scripts/package.sh)
# writes OUT/talldrifter_VERSION_ARCH.deb, installing into /usr, its
# library dependencies declared by dpkg-shlibdeps from what the binaries
# link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talldrifter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps runs from TdPackageDepends.cmake rather than by CPack's
# SHLIBDEPS: CPack would take the video module in /usr/lib/talldrifter for
# a library in the loader's path and add ldconfig scripts, whose postrm
# leaves the package's record behind after dpkg -r until a purge.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(TD_PACKAGE_BINARIES $<TARGET_FILE:talldrifter> $<TARGET_FILE:talldrifter-render>
                        $<TARGET_FILE:talldrifter-video>)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/TdPackageBinaries.cmake
     CONTENT "set(TD_PACKAGE_BINARIES \"${TD_PACKAGE_BINARIES}\")\n")
configure_file(${CMAKE_SOURCE_DIR}/cmake/TdPackageDepends.cmake
               ${CMAKE_BINARY_DIR}/TdPackageDepends.cmake COPYONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/TdPackageDepends.cmake)
# Not games: Debian's games section wants its programs in /usr/games, and
# the package holds a demo and a tool, in /usr/bin.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TD_HOMEPAGE_URL}")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "early-1990s VGA demo with a sine-wave scroller and music")
# The long description; CPack puts the summary above it as the synopsis.
set(CPACK_PACKAGE_DESCRIPTION "A port to Linux of the demo Part1: TallDrifter: a title picture over
raster bands, then a 100-pixel-high sine-wave scroller of eight picture
panels, with a four-channel MOD tune, on an emulated VGA with its own beam
clock, in a window at the VGA's 70.086 Hz.

The package also holds talldrifter-render, which runs the demo from a
script and writes its frames, music and videos.")
include(CPack)
