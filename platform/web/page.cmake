# cmake -DTEMPLATE=page.html -DSTYLE=page.css -DCODER=coder.js -DSCRIPT=page.js
#   -DPLAIN=codec.wasm -DSIMD=codec_simd.wasm -DVERSION=V -DOUT=scramble.html
#   -P page.cmake
# The page as one file: the style and the script (the coding side, then the
# page's own) inline, both modules in
# base64, and a Content-Security-Policy that lets in that style and that
# script by their hashes and nothing else.
# The policies of this CMake: with the old ones, "@NAME@" would be a
# variable's value.
cmake_minimum_required(VERSION 3.18)

set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")

# base64 of the bytes that the hex digits in hex spell.
function(base64_of_hex hex out)
  string(LENGTH "${hex}" digits)
  math(EXPR tail "${digits} % 6")
  math(EXPR whole "${digits} - ${tail}")
  string(SUBSTRING "${hex}" 0 ${whole} body)
  string(SUBSTRING "${hex}" ${whole} -1 rest)
  string(REGEX MATCHALL "[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]"
    groups "${body}")
  set(pad "")
  if(tail EQUAL 2)
    list(APPEND groups "${rest}0000")
    set(pad "==")
  elseif(tail EQUAL 4)
    list(APPEND groups "${rest}00")
    set(pad "=")
  endif()
  set(text "")
  foreach(group IN LISTS groups)
    math(EXPR v "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR i "(${v} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${i} 1 c)
      string(APPEND text "${c}")
    endforeach()
  endforeach()
  if(pad)
    string(LENGTH "${pad}" cut)
    string(LENGTH "${text}" n)
    math(EXPR n "${n} - ${cut}")
    string(SUBSTRING "${text}" 0 ${n} text)
    string(APPEND text "${pad}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(base64_of_file file out)
  file(READ "${file}" hex HEX)
  base64_of_hex("${hex}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The CSP source for an inline element with this text.
function(csp_hash text out)
  string(SHA256 digest "${text}")
  base64_of_hex("${digest}" b64)
  set(${out} "'sha256-${b64}'" PARENT_SCOPE)
endfunction()

file(READ "${TEMPLATE}" page)
file(READ "${STYLE}" style)
file(READ "${CODER}" coder)
file(READ "${SCRIPT}" script)
string(PREPEND script "${coder}")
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
