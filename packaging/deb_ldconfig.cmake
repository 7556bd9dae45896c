# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# cpack gives a library package a postinst and a postrm that call
# ldconfig, where dpkg now runs it by the trigger that the package declares
# (packaging/libscramble1/triggers).  The library's package is made again
# without them, with dpkg-deb, which takes its times from
# SOURCE_DATE_EPOCH where that is set.
foreach(deb ${CPACK_PACKAGE_FILES})
  get_filename_component(name "${deb}" NAME)
  if(NOT name MATCHES "^libscramble[0-9]+_")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${deb} failed")
  endif()
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${deb}"
    OUTPUT_QUIET RESULT_VARIABLE r)
  file(REMOVE_RECURSE "${tree}")
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -b ${deb} failed")
  endif()
endforeach()
