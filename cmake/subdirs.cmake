# Adds every direct subfolder of the current source folder that has a CMakeLists.txt, so that
# each component's tests, tools or benchmarks live in a folder of their own.
# krvx_add_subfolders([EXCLUDE name ...])
function(krvx_add_subfolders)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(leaf "${child}" NAME)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt" AND NOT leaf IN_LIST ARG_EXCLUDE)
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()
