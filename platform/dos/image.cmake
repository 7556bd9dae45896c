# How a DOS .COM image is made, for the images and for the configure check
# alike: the host g++ with -m16 and the flags below, our linker script, and
# objcopy to a flat binary.  Needs SCRAMBLE_SOURCE_DIR, and takes
# SCRAMBLE_WARNINGS, the warning flags as one string.
set(DOS_DIR ${SCRAMBLE_SOURCE_DIR}/platform/dos)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Each function and table in a section of its own, and the unused ones left
# out, so that each image holds only its own program's code; everything for
# size, as an image must stay under 4 KiB.  Link-time optimisation sees that
# each program uses its streams one way (text rules on, one syntax of the
# command line) and leaves out the rest: an image a fifth smaller.
set(DOS_FLAGS -m16 -march=i386 -ffreestanding -fno-pic -fno-pie -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
  -fno-threadsafe-statics -fno-tree-loop-distribute-patterns
  -ffunction-sections -fdata-sections -mregparm=3 -mpreferred-stack-boundary=2 -Os
  -fomit-frame-pointer -flto)
separate_arguments(dos_warnings UNIX_COMMAND "${SCRAMBLE_WARNINGS}")
list(APPEND DOS_FLAGS ${dos_warnings})

# The code is made at link time, so the link takes the same flags.
set(DOS_LINK_FLAGS ${DOS_FLAGS} -nostdlib -static -no-pie -Wl,-T,${DOS_DIR}/com.ld
  -Wl,--build-id=none -Wl,--gc-sections)
# Only GNU ld 2.39 and later know it, and only they need it.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--no-warn-rwx-segments" DOS_LINKER_HAS_NO_WARN_RWX)
if(DOS_LINKER_HAS_NO_WARN_RWX)
  list(APPEND DOS_LINK_FLAGS -Wl,--no-warn-rwx-segments)
endif()

# add_dos_image(TARGET NAME OUTPUT_DIR SOURCE...): OUTPUT_DIR/NAME.COM.
function(add_dos_image target name output_dir)
  add_executable(${target} ${ARGN})
  target_compile_options(${target} PRIVATE ${DOS_FLAGS})
  target_compile_definitions(${target} PRIVATE SCHEME_BYTEWISE)
  target_include_directories(${target} PRIVATE ${SCRAMBLE_SOURCE_DIR} ${DOS_DIR})
  target_link_options(${target} PRIVATE ${DOS_LINK_FLAGS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name} SUFFIX ".elf"
    RUNTIME_OUTPUT_DIRECTORY ${output_dir}
    LINK_DEPENDS ${DOS_DIR}/com.ld)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${output_dir}/${name}.COM
    VERBATIM)
endfunction()
