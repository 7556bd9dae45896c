# Part of the install (install(SCRIPT)): the man page with the paths of
# FILES for the prefix installed to, which cmake --install --prefix or
# cpack may set, compressed as Debian has it (gzip -n: the same bytes every
# time), and unscramble(1) and scramble-lessfilter(1) links to it.  The
# main build sets the scramble_man_* variables before.
set(SCRAMBLE_SOURCE_DIR ${scramble_man_source})
include(${SCRAMBLE_SOURCE_DIR}/packaging/docs.cmake)
set(prefix "${CMAKE_INSTALL_PREFIX}")
foreach(dir datadir docdir mandir)
  set(full_${dir} "${scramble_man_${dir}}")
  if(NOT IS_ABSOLUTE "${full_${dir}}")
    set(full_${dir} "${prefix}/${full_${dir}}")
  endif()
endforeach()
set(work ${scramble_man_work})
file(MAKE_DIRECTORY ${work})
scramble_man_page(${work}/scramble.1 ${scramble_man_version} ${full_datadir} ${full_docdir})
execute_process(COMMAND ${scramble_man_gzip} -9n
  INPUT_FILE ${work}/scramble.1 OUTPUT_FILE ${work}/scramble.1.gz RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "gzip failed on the man page")
endif()
set(links unscramble.1.gz scramble-lessfilter.1.gz)
foreach(link ${links})
  file(REMOVE ${work}/${link})
  file(CREATE_LINK scramble.1.gz ${work}/${link} SYMBOLIC)
endforeach()
list(TRANSFORM links PREPEND ${work}/)
file(INSTALL DESTINATION "${full_mandir}/man1" TYPE FILE
  FILES ${work}/scramble.1.gz ${links})
