# The DOS programs: flat .COM images for real-mode DOS on a 386 or later,
# from the same program and format sources, built by the host g++ with -m16.
# Each function and table in a section of its own, and the unused ones left
# out, so that each image holds only the code of its own program.
include(CheckCXXSourceCompiles)

set(DOS_FLAGS -m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
  -fno-threadsafe-statics -fno-tree-loop-distribute-patterns
  -ffunction-sections -fdata-sections -mregparm=3)

set(CMAKE_REQUIRED_FLAGS "-m16 -ffreestanding -fno-pic")
set(CMAKE_REQUIRED_LINK_OPTIONS -m16 -nostdlib -no-pie)
check_cxx_source_compiles("#include <stdint.h>\nextern \"C\" void _start() {}\nint main() { return 0; }"
  SCRAMBLE_HAVE_M16)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_REQUIRED_LINK_OPTIONS)

if(NOT SCRAMBLE_HAVE_M16 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "DOS programs: not built (needs a g++ that accepts -m16)")
  return()
endif()

enable_language(ASM)
set(DOS_DIR ${CMAKE_CURRENT_SOURCE_DIR}/platform/dos)

# Everything for size: the images must stay under 4 KiB.  The format apart,
# so that it can be given other flags.
add_library(dos_scheme OBJECT scheme/encode.cpp scheme/decode.cpp)
target_compile_options(dos_scheme PRIVATE ${DOS_FLAGS} -Os)
target_compile_definitions(dos_scheme PRIVATE SCHEME_BYTEWISE)
target_include_directories(dos_scheme PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dos_scheme PRIVATE scramble_warnings)

add_library(dos_runtime OBJECT
  ${DOS_DIR}/crt0.S ${DOS_DIR}/runtime.cpp ${DOS_DIR}/dos_calls.cpp ${DOS_DIR}/command_line.cpp
  ${DOS_DIR}/std_streams.cpp)
target_compile_options(dos_runtime PRIVATE ${DOS_FLAGS} -Os)
target_include_directories(dos_runtime PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(dos_runtime PRIVATE scramble_warnings)

foreach(prog scramble unscramble)
  string(SUBSTRING ${prog} 0 8 dos_name)
  string(TOUPPER ${dos_name} dos_name)
  add_executable(${prog}_com ${prog}/main.cpp $<TARGET_OBJECTS:dos_runtime>
    $<TARGET_OBJECTS:dos_scheme>)
  target_compile_options(${prog}_com PRIVATE ${DOS_FLAGS} -Os)
  target_compile_definitions(${prog}_com PRIVATE SCHEME_BYTEWISE)
  target_include_directories(${prog}_com PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${prog} ${DOS_DIR})
  target_link_libraries(${prog}_com PRIVATE scramble_warnings)
  target_link_options(${prog}_com PRIVATE -m16 -nostdlib -static -no-pie
    -Wl,-T,${DOS_DIR}/com.ld -Wl,--build-id=none -Wl,--no-warn-rwx-segments
    -Wl,--gc-sections)
  set_target_properties(${prog}_com PROPERTIES
    OUTPUT_NAME ${dos_name} SUFFIX ".elf"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/dos
    LINK_DEPENDS ${DOS_DIR}/com.ld)
  add_custom_command(TARGET ${prog}_com POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${prog}_com>
      ${CMAKE_BINARY_DIR}/dos/${dos_name}.COM
    VERBATIM)
  install(FILES ${CMAKE_BINARY_DIR}/dos/${dos_name}.COM
    DESTINATION ${CMAKE_INSTALL_DATADIR}/scramble/dos)
endforeach()
add_dependencies(demo scramble_com unscramble_com)
set(SCRAMBLE_DOS_BUILT ON)
