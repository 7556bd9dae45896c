# The Windows programs, from the main build: configure their own project
# (platform/windows/CMakeLists.txt) in a sub-build with the MinGW-w64
# toolchain, and build it with the rest.  Where no cross compiler is found
# they are skipped with one message.
find_program(MINGW_CXX NAMES x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++)
if(NOT MINGW_CXX)
  message(STATUS "Windows programs: not built (no x86_64-w64-mingw32-g++)")
  return()
endif()
set(windows_build ${CMAKE_BINARY_DIR}/windows-build)
set(windows_programs ${CMAKE_BINARY_DIR}/windows/scramble.exe
  ${CMAKE_BINARY_DIR}/windows/unscramble.exe)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=CFLAGS --unset=CXXFLAGS --unset=CPPFLAGS
    --unset=LDFLAGS
    ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_SOURCE_DIR}/platform/windows -B ${windows_build}
    -G ${CMAKE_GENERATOR} -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
    -DCMAKE_CXX_COMPILER=${MINGW_CXX}
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_SOURCE_DIR}/platform/windows/mingw.cmake
    -DSCRAMBLE_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
    -DWINDOWS_OUTPUT_DIR=${CMAKE_BINARY_DIR}/windows
    -DSCRAMBLE_VERSION=${PROJECT_VERSION} -DSCRAMBLE_WERROR=${SCRAMBLE_WERROR}
    -DSCRAMBLE_WEB_PAGE=${SCRAMBLE_WEB_PAGE}  # into the zip, where the main build makes it
  RESULT_VARIABLE windows_result OUTPUT_VARIABLE windows_output ERROR_VARIABLE windows_error)
if(NOT windows_result EQUAL 0)
  scramble_configure_error("${windows_error}" windows_why)
  message(STATUS "Windows programs: not built: ${windows_why}")
  return()
endif()
add_custom_target(windows_programs ALL
  COMMAND ${CMAKE_COMMAND} --build ${windows_build}
  BYPRODUCTS ${windows_programs}
  COMMENT "Windows programs"
  USES_TERMINAL)
if(SCRAMBLE_WEB_BUILT)
  add_dependencies(windows_programs web_page)  # the zip carries it
endif()
# A component of their own, which the Debian package leaves out: it is the
# same on every machine, cross compiler or not.
install(PROGRAMS ${windows_programs} DESTINATION ${CMAKE_INSTALL_DATADIR}/scramble/windows
  COMPONENT windows)
message(STATUS "Windows programs: built in ${windows_build}")
set(SCRAMBLE_WINDOWS_BUILT ON)
