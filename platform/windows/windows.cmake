# The Windows programs, from the main build: their own project
# (platform/windows/CMakeLists.txt) in a sub-build with the MinGW-w64
# toolchain.  They are an extra: where they cannot be made, the other
# programs still build, unless they were asked for with
# -DSCRAMBLE_WINDOWS=ON.
find_program(MINGW_CXX NAMES x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++)
if(NOT MINGW_CXX)
  scramble_extra_skip("${scramble_windows}" "Windows programs" SCRAMBLE_WINDOWS
    "no x86_64-w64-mingw32-g++ (Debian: g++-mingw-w64-x86-64-win32)")
endif()
set(windows_programs ${CMAKE_BINARY_DIR}/windows/scramble.exe
  ${CMAKE_BINARY_DIR}/windows/unscramble.exe)
scramble_sub_build(windows "Windows programs" SCRAMBLE_WINDOWS windows_programs
  OUTPUTS ${windows_programs}
  DEFINE -DCMAKE_CXX_COMPILER=${MINGW_CXX}
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_SOURCE_DIR}/platform/windows/mingw.cmake
    -DWINDOWS_OUTPUT_DIR=${CMAKE_BINARY_DIR}/windows
    -DSCRAMBLE_WEB_PAGE=${SCRAMBLE_WEB_PAGE})  # into the zip, where the main build makes it
if(SCRAMBLE_WEB_BUILT)
  add_dependencies(windows_programs web_page)  # the zip carries it
endif()
# A component of their own, which the Debian package leaves out: it is the
# same on every machine, cross compiler or not.
install(PROGRAMS ${windows_programs} DESTINATION ${CMAKE_INSTALL_DATADIR}/scramble/windows
  COMPONENT windows)
