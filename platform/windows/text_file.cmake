# cmake -DIN=FILE -DOUT=FILE [-DMAN=man] -P text_file.cmake: IN as plain
# text with CR LF line ends, rendered first where it is a man page.
if(MAN)
  execute_process(COMMAND ${MAN} -l ${IN} OUTPUT_VARIABLE text ERROR_QUIET
    RESULT_VARIABLE r ENCODING UTF-8)
  # Written to a pipe, man gives plain text, no overstrikes.
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
