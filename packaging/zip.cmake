# cmake -DZIP=zip -DOUT=FILE.zip -DDIR=DIR -DFILES="A|B/C|..." -DEPOCH=N
#   [-DDOS_NAMES=ON] -P zip.cmake
# Zips FILES, named relative to DIR, in the order given, so that the same
# files give the same bytes on every machine: each stamped with the time
# EPOCH and the mode 644, the DOS time taken in UTC, and no extra fields
# (-X: no uid, gid or Unix times), no directory entries (-D), every file
# deflated (-9).  DOS_NAMES marks the entries as made under DOS (-k), with
# DOS attributes, as FreeDOS packages have them.
string(REPLACE "|" ";" files "${FILES}")
foreach(f ${files})
  execute_process(COMMAND chmod 0644 ${f} WORKING_DIRECTORY ${DIR} RESULT_VARIABLE r)
  if(r EQUAL 0)
    execute_process(COMMAND touch -d @${EPOCH} ${f} WORKING_DIRECTORY ${DIR} RESULT_VARIABLE r)
  endif()
  if(NOT r EQUAL 0)
    message(FATAL_ERROR "${DIR}/${f}: cannot set its mode and time")
  endif()
endforeach()
set(flags -X -D -9 -q)
if(DOS_NAMES)
  list(APPEND flags -k)
endif()
file(REMOVE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${ZIP} ${flags} ${OUT} ${files}
  WORKING_DIRECTORY ${DIR} RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${ZIP} failed (${r}) on ${OUT}")
endif()
