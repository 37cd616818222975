# The layers the build enforces: the batch engine, the command line, the
# settings and the automation client link Qt Core (Gui where a picture is
# touched), never a widget library, so that `skalvo convert` stays a program
# without a window and nothing lets the engine grow a widget.
#
# skalvo_check_layers(GUARDED <targets...> FORBIDDEN <targets...> [TEST <name>])
# Called at the end of the top-level CMakeLists.txt, when every target and its
# links are known. Walks each guarded target's link closure (its own links,
# then the usage requirements of everything it reaches, imported Qt targets
# included), writes it to layers/<target>.closure in the build tree, one line
# "item<TAB>chain" each, and stops the configuration, naming the chain, when a
# forbidden target (or a library file named Qt6Widgets) is in it. TEST
# registers a CTest test that checks the written closures again and that no
# source folder includes a header of a folder above it (CheckLayers.cmake).

# The targets and files an entry of a link list stands for: generator
# expressions that only qualify a link are taken off; of a conditional one the
# linked part is kept, whatever the condition (a widget library linked in one
# configuration only is still linked).
function(_skalvo_link_entries target out)
  set(entries)
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported)
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND entries ${direct})
    endif()
  endif()
  get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
  if(usage)
    list(APPEND entries ${usage})
  endif()
  set(result)
  foreach(entry IN LISTS entries)
    # target_link_libraries called from another folder marks its entries "::@(folder)".
    if(entry MATCHES "^::@")
      continue()
    endif()
    string(REGEX REPLACE "::@\\(.*\\)$" "" entry "${entry}")
    while(entry MATCHES "^\\$<(LINK_ONLY|BUILD_INTERFACE|BUILD_LOCAL_INTERFACE|TARGET_NAME_IF_EXISTS|COMPILE_ONLY):(.*)>$")
      set(entry "${CMAKE_MATCH_2}")
    endwhile()
    if(entry MATCHES "^\\$<INSTALL_INTERFACE:")
      continue()
    endif()
    if(entry MATCHES "^\\$<.*>:(.*)>$")
      set(entry "${CMAKE_MATCH_1}")
    endif()
    if(entry STREQUAL "" OR entry MATCHES "^\\$<|^-")
      continue()
    endif()
    list(APPEND result "${entry}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The link closure of target as "item<TAB>chain" lines, breadth first, so that
# each item's chain is a shortest one.
function(_skalvo_link_closure target out)
  set(queue ${target})
  set(seen ${target})
  string(MAKE_C_IDENTIFIER "${target}" key)
  set(chain_${key} "${target}")
  set(lines)
  while(queue)
    list(POP_FRONT queue current)
    string(MAKE_C_IDENTIFIER "${current}" key)
    set(current_chain "${chain_${key}}")
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current ${aliased})
    endif()
    _skalvo_link_entries(${current} entries)
    foreach(entry IN LISTS entries)
      if(entry IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${entry}")
      string(MAKE_C_IDENTIFIER "${entry}" entry_key)
      set(chain_${entry_key} "${current_chain} -> ${entry}")
      list(APPEND lines "${entry}\t${current_chain} -> ${entry}")
      list(APPEND queue "${entry}")
    endforeach()
  endwhile()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(skalvo_check_layers)
  cmake_parse_arguments(L "" "TEST" "GUARDED;FORBIDDEN" ${ARGN})
  set(folder ${CMAKE_BINARY_DIR}/layers)
  file(MAKE_DIRECTORY ${folder})
  set(broken)
  foreach(target IN LISTS L_GUARDED)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "The layers check guards ${target}, which is no target.")
    endif()
    _skalvo_link_closure(${target} lines)
    list(JOIN lines "\n" text)
    file(WRITE ${folder}/${target}.closure "${text}\n")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "^[^\t]*" item "${line}")
      string(REGEX REPLACE "^[^\t]*\t" "" chain "${line}")
      if(item IN_LIST L_FORBIDDEN OR item MATCHES "(^|/)(lib)?Qt6?Widgets")
        # Each culprit once: a chain that goes on through it is not told again.
        set(through_another FALSE)
        string(REPLACE " -> " ";" links "${chain}")
        list(POP_BACK links)
        foreach(link IN LISTS links)
          if(link IN_LIST L_FORBIDDEN)
            set(through_another TRUE)
          endif()
        endforeach()
        if(NOT through_another)
          list(APPEND broken "  ${chain}")
        endif()
      endif()
    endforeach()
  endforeach()
  file(WRITE ${folder}/forbidden "${L_FORBIDDEN}")
  file(WRITE ${folder}/guarded "${L_GUARDED}")
  if(L_TEST)
    add_test(NAME ${L_TEST} COMMAND ${CMAKE_COMMAND} -DCLOSURES=${folder} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                                    -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
    set_tests_properties(${L_TEST} PROPERTIES TIMEOUT 60)
  endif()
  if(broken)
    list(JOIN broken "\n" chains)
    message(FATAL_ERROR "A library that must not link a widget library does:\n${chains}\n"
                        "The batch engine, the command line, the settings and the automation client link Qt Core "
                        "(Gui for pictures) only; widget code belongs in app/ or in a widget-level library.")
  endif()
endfunction()
