# The documents and the zips for DOS and Windows users, for the main build
# and the Windows sub-build alike: include() it, with SCRAMBLE_SOURCE_DIR
# set to the root of the sources.

find_program(GROFF_PROGRAM groff)
find_program(ZIP_PROGRAM zip)
set(scramble_text_file ${SCRAMBLE_SOURCE_DIR}/packaging/text_file.cmake)
set(scramble_zip_script ${SCRAMBLE_SOURCE_DIR}/packaging/zip.cmake)

# The time of the release, in seconds since 1970: SOURCE_DATE_EPOCH where
# it is set, as reproducible builds set it, else the date of the newest
# entry of the changelog.  Every file of a zip gets it.
function(scramble_release_epoch out)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(${out} $ENV{SOURCE_DATE_EPOCH} PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${SCRAMBLE_SOURCE_DIR}/packaging/changelog dates REGEX "^ -- ")
  list(GET dates 0 newest)
  string(REGEX REPLACE "^ -- .*>  " "" newest "${newest}")
  execute_process(COMMAND date -u -d "${newest}" +%s
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE r)
  if(NOT r EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "cannot read the date of packaging/changelog: '${newest}'")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

# That time as a date, YYYY-MM-DD in UTC.
function(scramble_release_date out epoch)
  execute_process(COMMAND date -u -d @${epoch} +%Y-%m-%d
    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE r)
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "not a time: '${epoch}'")
  endif()
  set(${out} ${date} PARENT_SCOPE)
endfunction()

# The man page with its version and the paths of FILES filled in.
function(scramble_man_page out version datadir docdir)
  set(PROJECT_VERSION ${version})
  set(SCRAMBLE_DATADIR ${datadir})
  set(SCRAMBLE_DOCDIR ${docdir})
  configure_file(${SCRAMBLE_SOURCE_DIR}/scramble/scramble.1.in ${out} @ONLY)
endfunction()

# OUT: IN as an ASCII text with CR LF line ends (text_file.cmake); MAN
# renders IN as a man page first.
function(scramble_text_file out in)
  cmake_parse_arguments(PARSE_ARGV 2 arg "MAN" "" "")
  set(man "")
  if(arg_MAN)
    set(man -DGROFF=${GROFF_PROGRAM})
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} ${man} -P ${scramble_text_file}
    DEPENDS ${in} ${scramble_text_file}
    VERBATIM)
endfunction()

# OUT: a zip of the FILES under DIR, named relative to it, in that order,
# each stamped with EPOCH (zip.cmake).  DOS_NAMES marks them as made under
# DOS.
function(scramble_zip out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DOS_NAMES" "DIR;EPOCH" "FILES")
  set(paths "")
  foreach(f ${arg_FILES})
    list(APPEND paths ${arg_DIR}/${f})
  endforeach()
  string(REPLACE ";" "|" files "${arg_FILES}")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DZIP=${ZIP_PROGRAM} -DOUT=${out} -DDIR=${arg_DIR}
      -DFILES=${files} -DEPOCH=${arg_EPOCH} -DDOS_NAMES=${arg_DOS_NAMES}
      -P ${scramble_zip_script}
    DEPENDS ${paths} ${scramble_zip_script}
    VERBATIM)
endfunction()
