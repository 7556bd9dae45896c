# The format's sources, for every build that compiles them: the plain
# reference paths, each block path in a file of its own, and the table of
# paths.  Sets SCHEME_SOURCES.
set(SCHEME_SOURCES encode.cpp decode.cpp paths.cpp blocks.cpp shuffles.cpp avx2.cpp
    avx512.cpp)
list(TRANSFORM SCHEME_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
