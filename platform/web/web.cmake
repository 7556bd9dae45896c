# The web page, from the main build: configure its own project
# (platform/web/CMakeLists.txt) in a sub-build with clang for wasm32 and
# none of the host's flags, and build it with the rest.  It is an extra:
# where it cannot be made, the programs still build, unless it was asked for
# with -DSCRAMBLE_WEB=ON.
find_program(SCRAMBLE_WEB_CXX NAMES clang++ clang++-19 clang++-18 clang++-17
  clang++-16 clang++-15 clang++-14 DOC "clang++ for the page's WebAssembly")
find_program(SCRAMBLE_WEB_LD NAMES wasm-ld wasm-ld-19 wasm-ld-18 wasm-ld-17 wasm-ld-16 wasm-ld-15
  wasm-ld-14 DOC "wasm-ld for the page's WebAssembly")
if(NOT SCRAMBLE_WEB_CXX)
  scramble_extra_skip("${scramble_web}" "Web page" SCRAMBLE_WEB "no clang++ (Debian: clang)")
endif()
if(NOT SCRAMBLE_WEB_LD)
  scramble_extra_skip("${scramble_web}" "Web page" SCRAMBLE_WEB "no wasm-ld (Debian: lld)")
endif()

set(web_build ${CMAKE_BINARY_DIR}/web-build)
set(web_page ${CMAKE_BINARY_DIR}/web/scramble.html)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=CFLAGS --unset=CXXFLAGS --unset=CPPFLAGS
    --unset=LDFLAGS
    ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_SOURCE_DIR}/platform/web -B ${web_build}
    -G ${CMAKE_GENERATOR} -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM} -DCMAKE_BUILD_TYPE=
    -DCMAKE_CXX_COMPILER=${SCRAMBLE_WEB_CXX} -DWASM_LD=${SCRAMBLE_WEB_LD}
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_SOURCE_DIR}/platform/web/wasm32.cmake
    -DSCRAMBLE_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -DWEB_OUTPUT_DIR=${CMAKE_BINARY_DIR}/web
    -DSCRAMBLE_VERSION=${PROJECT_VERSION} -DSCRAMBLE_WERROR=${SCRAMBLE_WERROR}
  RESULT_VARIABLE web_result OUTPUT_VARIABLE web_output ERROR_VARIABLE web_error)
if(NOT web_result EQUAL 0)
  scramble_configure_error("${web_error}" web_why)
  scramble_extra_skip("${scramble_web}" "Web page" SCRAMBLE_WEB "${web_why}")
endif()

add_custom_target(web_page ALL
  COMMAND ${CMAKE_COMMAND} --build ${web_build}
  BYPRODUCTS ${web_page}
  COMMENT "Web page"
  USES_TERMINAL)
set(web_dir scramble/web)
install(FILES ${web_page} DESTINATION ${CMAKE_INSTALL_DATADIR}/${web_dir})
# The page is the program for a browser, not a document about the
# programs: it stays beside the DOS programs, and lintian is told why.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME scramble)
# --help names it where it is installed.
get_filename_component(web_name ${web_page} NAME)
set(SCRAMBLE_WEB_INSTALLED ${CMAKE_INSTALL_FULL_DATADIR}/${web_dir}/${web_name})
target_compile_definitions(host_streams PUBLIC SCRAMBLE_WEB_INSTALLED="${SCRAMBLE_WEB_INSTALLED}")
message(STATUS "Web page: built in ${web_build}")
set(SCRAMBLE_WEB_BUILT ON)
set(SCRAMBLE_WEB_PAGE ${web_page})  # for the tests and the Windows zip
