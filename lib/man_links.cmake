# cmake -DDIR=... -DNAMES=a;b -P man_links.cmake: DIR/NAME.3.gz, for each
# NAME, a link to scramble_encode.3.gz.
foreach(name ${NAMES})
  file(REMOVE ${DIR}/${name}.3.gz)
  file(CREATE_LINK scramble_encode.3.gz ${DIR}/${name}.3.gz SYMBOLIC)
endforeach()
