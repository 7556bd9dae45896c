# cmake -DIN=FILE -DOUT=FILE [-DGROFF=groff] -P text_file.cmake: IN as a
# plain text for DOS and Windows users, rendered first where it is a man
# page (with GROFF).
#
# The texts are ASCII only, with CR LF line ends.  ASCII is the one
# character set that every DOS and Windows code page shows alike: cmd's
# TYPE, DOS's TYPE and EDIT, and every Notepad read it right.  UTF-8 with a
# BOM would suit Notepad, but cmd's TYPE writes the bytes through the
# console's code page (437, 850, 1252, ...), so the BOM and every other
# non-ASCII character come out as garbage there, and DOS has no UTF-8 at
# all.  ASCII also makes the texts the same bytes whatever the locale of
# the build: groff is told the device (ascii), not left to pick one from
# the locale.  Characters beyond ASCII in a source get an ASCII form from
# the table below; one that has none stops the build, naming it.
if(GROFF)
  # Continuous (one page), 78 columns, no bold or underline by overstrike.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
      ${GROFF} -man -Tascii -P-c -P-b -P-u -rcR=1 -rLL=78n -rLT=78n ${IN}
    OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE r)
  if(NOT r EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "${IN}: groff failed (${r}):\n${err}")
  endif()
else()
  file(READ ${IN} text)
endif()

# Typographic characters and their ASCII forms, as pairs.
set(ascii_forms
  "−" "-"  "‐" "-"  "‑" "-"  "–" "-"  "—" "--"
  "‘" "'"  "’" "'"  "“" "\""  "”" "\""
  "…" "..."  "×" "x"  "→" "->"  "←" "<-"  "≤" "<="  "≥" ">="  "≠" "!="
  "±" "+/-"  "•" "*"  "µ" "u"  " " " ")
list(LENGTH ascii_forms n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET ascii_forms ${i} from)
  list(GET ascii_forms ${j} to)
  string(REPLACE "${from}" "${to}" text "${text}")
endforeach()

string(REGEX MATCH "[^\t\n\r -~]+" other "${text}")
if(NOT other STREQUAL "")
  string(FIND "${text}" "${other}" at)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(REGEX MATCHALL "\n" lines "${before}")
  list(LENGTH lines line)
  math(EXPR line "${line} + 1")
  message(FATAL_ERROR "${IN}: line ${line}: '${other}' has no ASCII form; "
    "give it one in the table of packaging/text_file.cmake")
endif()

string(REPLACE "\r\n" "\n" text "${text}")
string(REGEX REPLACE "\n+$" "" text "${text}")
string(APPEND text "\n")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
