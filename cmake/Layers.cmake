# The core is built as one static library per layer, each linking only the
# layers below it. A layer's headers are reached through a folder of the
# build tree that holds a link to that layer's source folder alone, so a
# file can include its own layer and those it links, and an include of a
# layer above it does not compile.
#
#   quillmark_layer(<target> <folder> [BELOW <layer>...] [EXCLUDE <regex>...] [INTERFACE] [WINDOW])
#
# WINDOW: the window's layer, on top of the core and not part of it.
function(quillmark_layer target folder)
  cmake_parse_arguments(ARG "INTERFACE;WINDOW" "" "BELOW;EXCLUDE" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${root})
  set(linked TRUE)
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} RESULT link_result SYMBOLIC)
    if(NOT link_result EQUAL 0)
      set(linked FALSE)
    endif()
  endif()
  if(NOT linked)
    # Where the file system has no links (Windows without the right), the
    # source tree itself serves: it still builds, it just checks nothing.
    message(STATUS "${target}: no link in ${root}; its includes are not checked")
    set(root ${CMAKE_SOURCE_DIR})
  endif()

  if(ARG_INTERFACE)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${ARG_BELOW})
    return()
  endif()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${root})
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PUBLIC ${ARG_BELOW})
  if(NOT ARG_WINDOW)
    set_property(GLOBAL APPEND PROPERTY QUILLMARK_CORE_LAYERS ${target})
  endif()
endfunction()
