# find_package(scramble): the imported targets scramble::scramble (the
# shared library) and scramble::scramble_static.
include("${CMAKE_CURRENT_LIST_DIR}/scrambleTargets.cmake")
