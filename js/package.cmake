# cmake -DSOURCE=js -DPLAIN=codec.wasm -DSIMD=codec_simd.wasm -DLICENSE=LICENSE
#   -DVERSION=V -DOUT=DIR -P package.cmake
# The JavaScript package as npm packs it: its sources, the licence, the
# project's version, and codec.js, which holds both modules in base64 so
# that the package loads with no fetch and no file system.
cmake_minimum_required(VERSION 3.18)
include(${CMAKE_CURRENT_LIST_DIR}/../platform/web/base64.cmake)

base64_of_file("${PLAIN}" plain)
base64_of_file("${SIMD}" simd)
file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/codec.js.new"
  "// The codec's WebAssembly, made by the build: without SIMD and with it.\n"
  "export const plain = '${plain}';\n"
  "export const simd = '${simd}';\n")
file(RENAME "${OUT}/codec.js.new" "${OUT}/codec.js")
foreach(name index.js coder.js index.d.ts README.md)
  configure_file("${SOURCE}/${name}" "${OUT}/${name}" COPYONLY)
endforeach()
configure_file("${LICENSE}" "${OUT}/LICENSE" COPYONLY)
file(READ "${SOURCE}/package.json" manifest)
string(REGEX REPLACE "\"version\": \"[^\"]*\"" "\"version\": \"${VERSION}\"" manifest "${manifest}")
file(WRITE "${OUT}/package.json" "${manifest}")
