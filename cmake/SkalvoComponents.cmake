# What the component libraries share in the build.

# skalvo_read_identity(<header>)
# Sets a variable for every constant of an identity header that holds a
# literal, named as the constant: a GUID in braces, a quoted text or a number
# (decimal or 0x hexadecimal, as written). The identity headers are the one
# place a component's identity is written; its metadata (a .json.in) takes
# the values from there by configure_file.
function(skalvo_read_identity header)
  file(STRINGS ${header} lines REGEX "^inline ")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^inline [A-Za-z_:0-9 ]+[ *]([A-Za-z_][A-Za-z_0-9]*)( = |\\{)(.*);")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(rest "${CMAKE_MATCH_3}")
    if(rest MATCHES "^\"(\\{[0-9A-Fa-f-]+\\})\"\\}$")
      set(${name} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    elseif(rest MATCHES "^\"([^\"]*)\"$")
      set(${name} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    elseif(rest MATCHES "^(-?[0-9]+|0x[0-9A-Fa-f]+)$")
      set(${name} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    endif()
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
endfunction()

# skalvo_component_library(<target> SOURCES <files...> LIBS <targets...>)
# A component library: a module in the application folder that links the
# component side of platform/com and shows the host nothing but its Qt plugin
# instance and metadata (the entry points are reached through the instance).
function(skalvo_component_library target)
  cmake_parse_arguments(C "" "" "SOURCES;LIBS" ${ARGN})
  set(exports ${PROJECT_SOURCE_DIR}/cmake/ComponentLibrary.map)
  add_library(${target} MODULE ${C_SOURCES})
  target_link_libraries(${target} PRIVATE skalvo_com_component ${C_LIBS})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${SKALVO_APP_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${exports})
  # The static libraries it is made of are built for the tests too, with the
  # usual visibility, and the standard library's headers give some of their
  # symbols default visibility whatever the preset: the export list hides all
  # but the plugin's own two.
  target_link_options(${target} PRIVATE LINKER:--version-script=${exports})
endfunction()
