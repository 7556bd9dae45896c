# Read by cpack before each package is made.  --help names the web page
# under the install prefix that the build was configured with, and a
# package installs it under its own.
if(DEFINED CPACK_SCRAMBLE_NAMED_PREFIX
   AND NOT CPACK_SCRAMBLE_NAMED_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(WARNING "The programs' --help names the web page under "
    "${CPACK_SCRAMBLE_NAMED_PREFIX}, and this package installs it under "
    "${CPACK_PACKAGING_INSTALL_PREFIX}: configure with "
    "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX} for a package.")
endif()
