# The DOS images, from the main build: configure their own project
# (platform/dos/CMakeLists.txt) in a sub-build with the host's compiler and
# none of the host's flags, and build it with the rest.  They are an extra:
# where they cannot be made, the host programs still build, unless they were
# asked for with -DSCRAMBLE_DOS=ON.
set(dos_build ${CMAKE_BINARY_DIR}/dos-build)
set(dos_images ${CMAKE_BINARY_DIR}/dos/SCRAMBLE.COM ${CMAKE_BINARY_DIR}/dos/UNSCRAMB.COM)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=CFLAGS --unset=CXXFLAGS --unset=CPPFLAGS
    --unset=LDFLAGS --unset=ASMFLAGS
    ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_SOURCE_DIR}/platform/dos -B ${dos_build}
    -G ${CMAKE_GENERATOR} -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} -DCMAKE_BUILD_TYPE=
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_ASM_COMPILER=${CMAKE_CXX_COMPILER}
    -DSCRAMBLE_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -DDOS_OUTPUT_DIR=${CMAKE_BINARY_DIR}/dos
    -DSCRAMBLE_WERROR=${SCRAMBLE_WERROR}
  RESULT_VARIABLE dos_result OUTPUT_VARIABLE dos_output ERROR_VARIABLE dos_error)
if(NOT dos_result EQUAL 0)
  scramble_configure_error("${dos_error}" dos_why)
  scramble_extra_skip("${scramble_dos}" "DOS programs" SCRAMBLE_DOS "${dos_why}")
endif()

add_custom_target(dos_images ALL
  COMMAND ${CMAKE_COMMAND} --build ${dos_build}
  BYPRODUCTS ${dos_images}
  COMMENT "DOS programs"
  USES_TERMINAL)
add_dependencies(demo dos_images)
install(FILES ${dos_images} DESTINATION ${CMAKE_INSTALL_DATADIR}/scramble/dos)
message(STATUS "DOS programs: built in ${dos_build}")
set(SCRAMBLE_DOS_BUILT ON)
