# The editors' and the pager's files: the vim plugin where Debian's vim
# finds it (share/vim/vimfiles/plugin), the Emacs library with a
# site-start.d file that loads it, and the lessfilter with the programs.
install(PROGRAMS editors/scramble-lessfilter DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES editors/scramble.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/plugin)
install(FILES editors/scramble.el DESTINATION ${CMAKE_INSTALL_DATADIR}/emacs/site-lisp/scramble)
# The site-start.d file names the library's folder under the prefix
# installed to, and goes to /etc for /usr, as Debian has it, else under the
# prefix.
install(CODE "set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(prefix STREQUAL \"/usr\")
    set(etc /etc)
  else()
    set(etc \"\${prefix}/${CMAKE_INSTALL_SYSCONFDIR}\")
  endif()
  set(SCRAMBLE_LISPDIR \"\${prefix}/${CMAKE_INSTALL_DATADIR}/emacs/site-lisp/scramble\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/editors/50scramble.el.in\"
    \"${CMAKE_BINARY_DIR}/editors/50scramble.el\" @ONLY)
  file(INSTALL DESTINATION \"\${etc}/emacs/site-start.d\" TYPE FILE
    FILES \"${CMAKE_BINARY_DIR}/editors/50scramble.el\")")
# In the package it is a conffile: a change made to it is kept.
file(WRITE ${CMAKE_BINARY_DIR}/editors/conffiles "/etc/emacs/site-start.d/50scramble.el\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/editors/conffiles)
