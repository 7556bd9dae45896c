# cmake -DTEMPLATE=page.html -DSTYLE=page.css -DCODER=js/coder.js
#   -DWORKERS=workers.js -DSCRIPT=page.js -DPLAIN=codec.wasm
#   -DSIMD=codec_simd.wasm -DVERSION=V -DOUT=scramble.html -P page.cmake
# The page as one file: the style and the script inline, both modules in
# base64, and a Content-Security-Policy that lets in that style and that
# script by their hashes and nothing else.  The script is the JavaScript
# package's coders (its coder.js, made a function, scrambleCodec(), whose
# source also goes into each Worker), then the reading and coding sides,
# then the page's own.
# The policies of this CMake: with the old ones, "@NAME@" would be a
# variable's value.
cmake_minimum_required(VERSION 3.18)

include(${CMAKE_CURRENT_LIST_DIR}/base64.cmake)

# The CSP source for an inline element with this text.
function(csp_hash text out)
  string(SHA256 digest "${text}")
  base64_of_hex("${digest}" b64)
  set(${out} "'sha256-${b64}'" PARENT_SCOPE)
endfunction()

file(READ "${TEMPLATE}" page)
file(READ "${STYLE}" style)
file(READ "${CODER}" coder)
file(READ "${WORKERS}" workers)
file(READ "${SCRIPT}" script)
# A module's exports become the function's result: a classic script, which
# a page from file: can run inline, cannot import.
string(REGEX MATCHALL "\nexport (function|const|class) [A-Za-z_0-9$]+" exported "\n${coder}")
set(names "")
foreach(e IN LISTS exported)
  string(REGEX REPLACE ".* " "" name "${e}")
  list(APPEND names "${name}")
endforeach()
if(NOT "bind" IN_LIST names)
  message(FATAL_ERROR "${CODER} exports no bind")
endif()
list(JOIN names ", " names)
string(REPLACE "\nexport " "\n" coder "\n${coder}")
if(coder MATCHES "\n(import|export)[ {]")
  message(FATAL_ERROR "${CODER} imports or exports in a way this cannot make a function of")
endif()
set(script "'use strict';\n\nfunction scrambleCodec() {${coder}\nreturn { ${names} };\n}\n\n${workers}${script}")
base64_of_file("${PLAIN}" plain)
base64_of_file("${SIMD}" simd)
csp_hash("${style}" style_hash)
csp_hash("${script}" script_hash)
set(csp "default-src 'none'; script-src ${script_hash} 'wasm-unsafe-eval'; style-src ${style_hash}; worker-src blob:; base-uri 'none'; form-action 'none'")

foreach(slot CSP VERSION CODEC_PLAIN CODEC_SIMD STYLE SCRIPT)
  string(FIND "${page}" "@${slot}@" at)
  if(at LESS 0)
    message(FATAL_ERROR "${TEMPLATE} has no @${slot}@")
  endif()
endforeach()
# The script goes in last, so that nothing in it is taken for a slot.
string(REPLACE "@CSP@" "${csp}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@CODEC_PLAIN@" "${plain}" page "${page}")
string(REPLACE "@CODEC_SIMD@" "${simd}" page "${page}")
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
file(WRITE "${OUT}" "${page}")
