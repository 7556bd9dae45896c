# How a WebAssembly module is made, for the page's modules and the configure
# check alike.  wasm-ld is called directly: the clang driver would run a
# wasm-opt from PATH, which can break the link.  Needs SCRAMBLE_SOURCE_DIR
# and WASM_LD, and takes SCRAMBLE_WARNINGS, the warning flags as one string.
set(WEB_DIR ${SCRAMBLE_SOURCE_DIR}/platform/web)
set(CMAKE_CXX_LINK_EXECUTABLE "${WASM_LD} <LINK_FLAGS> <OBJECTS> -o <TARGET>")

separate_arguments(web_warnings UNIX_COMMAND "${SCRAMBLE_WARNINGS}")
set(WEB_FLAGS -ffreestanding -fno-exceptions -fno-rtti -O2 ${web_warnings})
# No imports and a memory of fixed size: the codec's buffers, its tables and
# a small stack.
set(WEB_LINK_FLAGS --no-entry --strip-all -z stack-size=65536
  --initial-memory=4194304 --max-memory=4194304)

# add_wasm_module(TARGET OUTPUT_DIR SOURCE...): OUTPUT_DIR/TARGET.wasm.
function(add_wasm_module target output_dir)
  add_executable(${target} ${ARGN})
  target_compile_options(${target} PRIVATE ${WEB_FLAGS})
  target_include_directories(${target} PRIVATE ${SCRAMBLE_SOURCE_DIR})
  target_link_options(${target} PRIVATE ${WEB_LINK_FLAGS})
  set_target_properties(${target} PROPERTIES SUFFIX ".wasm" RUNTIME_OUTPUT_DIRECTORY ${output_dir})
endfunction()
