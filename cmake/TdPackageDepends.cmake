# Read by cpack when it runs (CPACK_PROJECT_CONFIG_FILE): the package's
# Depends, from dpkg-shlibdeps over the two programs and the video module
# as the build made them (TdPackageBinaries.cmake, beside this file).
include(${CMAKE_CURRENT_LIST_DIR}/TdPackageBinaries.cmake)
# dpkg-shlibdeps reads the package's name from a debian/control.
set(td_dir "${CPACK_PACKAGE_DIRECTORY}/_shlibdeps")
file(MAKE_DIRECTORY "${td_dir}/debian")
file(WRITE "${td_dir}/debian/control" "Source: talldrifter\n\nPackage: talldrifter\nArchitecture: any\n")
execute_process(COMMAND dpkg-shlibdeps -O ${TD_PACKAGE_BINARIES}
                WORKING_DIRECTORY "${td_dir}"
                OUTPUT_VARIABLE td_shlibs ERROR_VARIABLE td_error RESULT_VARIABLE td_status)
file(REMOVE_RECURSE "${td_dir}")
if(NOT td_status EQUAL 0 OR NOT td_shlibs MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps (in dpkg-dev) found no dependencies: ${td_error}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
