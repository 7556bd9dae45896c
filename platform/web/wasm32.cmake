# clang for wasm32 with no C library: objects only, which module.cmake links
# with wasm-ld itself.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER_TARGET wasm32)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# CMake's own check of the compiler is skipped: the project's check, a tiny
# module made as the real ones are, says in one line what went wrong.
set(CMAKE_CXX_COMPILER_WORKS ON)
