# Part of the install (install(SCRIPT)): scramble.pc with the paths of the
# prefix installed to.  The library's build sets the scramble_pc_*
# variables before.
set(prefix "${CMAKE_INSTALL_PREFIX}")
foreach(dir libdir includedir)
  set(${dir} "${scramble_pc_${dir}}")
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "\${prefix}/${${dir}}")
  endif()
endforeach()
configure_file(${scramble_pc_in} ${scramble_pc_work}/scramble.pc @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${scramble_pc_libdir}/pkgconfig" TYPE FILE
  FILES ${scramble_pc_work}/scramble.pc)
