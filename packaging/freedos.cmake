# SCRAMBLE.ZIP, a package for FreeDOS's package manager (FDNPKG) in its
# layout: the description in APPINFO, the programs in BIN, the documents in
# DOC/SCRAMBLE.  Every name is 8.3 and upper case, every text ASCII with
# CR LF line ends, and the zip the same bytes from every build.
if(NOT ZIP_PROGRAM OR NOT GROFF_PROGRAM)
  message(STATUS "FreeDOS package: not made (needs zip and groff)")
  return()
endif()
set(fd ${CMAKE_BINARY_DIR}/freedos)
scramble_release_epoch(scramble_epoch)
scramble_release_date(scramble_date ${scramble_epoch})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/freedos/SCRAMBLE.LSM.in
  ${fd}/APPINFO/SCRAMBLE.LSM @ONLY NEWLINE_STYLE DOS)

foreach(com SCRAMBLE UNSCRAMB)
  add_custom_command(OUTPUT ${fd}/BIN/${com}.COM
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/dos/${com}.COM ${fd}/BIN/${com}.COM
    DEPENDS ${CMAKE_BINARY_DIR}/dos/${com}.COM
    VERBATIM)
endforeach()
set(doc ${fd}/DOC/SCRAMBLE)
scramble_text_file(${doc}/README.TXT ${CMAKE_CURRENT_SOURCE_DIR}/packaging/freedos/README.TXT)
scramble_text_file(${doc}/SCRAMBLE.TXT ${scramble_package_man} MAN)
scramble_text_file(${doc}/LICENSE.TXT ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
scramble_zip(${CMAKE_BINARY_DIR}/SCRAMBLE.ZIP DOS_NAMES DIR ${fd} EPOCH ${scramble_epoch}
  FILES APPINFO/SCRAMBLE.LSM BIN/SCRAMBLE.COM BIN/UNSCRAMB.COM
    DOC/SCRAMBLE/README.TXT DOC/SCRAMBLE/SCRAMBLE.TXT DOC/SCRAMBLE/LICENSE.TXT)
add_custom_target(freedos_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/SCRAMBLE.ZIP)
add_dependencies(freedos_zip dos_images)
message(STATUS "FreeDOS package: ${CMAKE_BINARY_DIR}/SCRAMBLE.ZIP")
