# The DOS images, from the main build: their own project
# (platform/dos/CMakeLists.txt) in a sub-build with the host's compiler.
# They are an extra: where they cannot be made, the host programs still
# build, unless they were asked for with -DSCRAMBLE_DOS=ON.
set(dos_images ${CMAKE_BINARY_DIR}/dos/SCRAMBLE.COM ${CMAKE_BINARY_DIR}/dos/UNSCRAMB.COM)
scramble_sub_build(dos "DOS programs" SCRAMBLE_DOS dos_images OUTPUTS ${dos_images}
  DEFINE -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_ASM_COMPILER=${CMAKE_CXX_COMPILER}
    -DDOS_OUTPUT_DIR=${CMAKE_BINARY_DIR}/dos)
add_dependencies(demo dos_images)
install(FILES ${dos_images} DESTINATION ${CMAKE_INSTALL_DATADIR}/scramble/dos)
