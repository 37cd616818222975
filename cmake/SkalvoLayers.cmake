# The layers of the house are checked by the CTest test "layers"
# (cmake/CheckLayers.cmake, which holds the rules); configuration only writes
# down what the test needs to know of the targets, and judges nothing, so the
# test is the one place that fails when a rule is broken.
#
# skalvo_check_layers(GUARDED <targets...> FORBIDDEN <targets...> TEST <name>)
# Called at the end of the top-level CMakeLists.txt, when every target and its
# links are known. Writes to layers/ in the build tree:
#  - targets: one line per target, "name<TAB>kind<TAB>folder<TAB>entries"
#    (the entries parted by tabs),
#    for every target of the project (kind "project", folder its source folder
#    from the source root; custom targets left out), every imported target
#    they reach (kind "imported", folder empty) and, without entries, every
#    imported target made in a subfolder and not global (kind "hidden", folder
#    where it is made), which this folder cannot read. The entries are its link
#    entries: its own links and its usage requirements, and of an imported
#    target also the library files it stands for. An alias (kind "alias") has
#    one entry, the target it names, so that a link through an alias of Qt
#    Widgets is a link to Qt Widgets (Qt's versionless Qt::Widgets is an
#    imported target of its own that links Qt6::Widgets);
#  - guarded and forbidden: the targets that must not link a widget library,
#    and the widget-level targets besides Qt's;
# and registers the test <name>, which reads them with the source tree.
# Imported targets are made global (CMAKE_FIND_PACKAGE_TARGETS_GLOBAL, and
# pkg_check_modules(... GLOBAL)) so that those found in a subfolder are seen
# here too; an entry that is a hidden target, or a "Name::Space" that is no
# target seen here, is written as it stands, and the test fails on it rather
# than guess what it links.

# The link entries of a target: generator expressions that only qualify a link
# are taken off; of a conditional one the linked part is kept, whatever the
# condition (a widget library linked in one configuration only is still linked).
function(_skalvo_link_entries target out)
  set(entries)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(NOT imported)
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND entries ${direct})
    endif()
  elseif(NOT type STREQUAL "INTERFACE_LIBRARY")
    # The library files an imported target stands for, in every configuration.
    get_target_property(configurations ${target} IMPORTED_CONFIGURATIONS)
    foreach(suffix "" ${configurations})
      if(suffix)
        string(TOUPPER "_${suffix}" suffix)
      endif()
      get_target_property(location ${target} IMPORTED_LOCATION${suffix})
      if(location)
        list(APPEND entries ${location})
      endif()
    endforeach()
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
    # Linker flags other than -l name no library.
    if(entry STREQUAL "" OR entry MATCHES "^\\$<" OR (entry MATCHES "^-" AND NOT entry MATCHES "^-l"))
      continue()
    endif()
    list(APPEND result "${entry}")
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Every target defined in folder and the folders below it, and the imported
# targets made there that are not seen here (not global), as "name<TAB>folder".
function(_skalvo_folder_targets folder out hidden_out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(imported DIRECTORY ${folder} PROPERTY IMPORTED_TARGETS)
  set(hidden)
  foreach(target IN LISTS imported)
    if(NOT TARGET ${target})
      file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${folder})
      list(APPEND hidden "${target}\t${where}")
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    _skalvo_folder_targets(${subfolder} below hidden_below)
    list(APPEND targets ${below})
    list(APPEND hidden ${hidden_below})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
  set(${hidden_out} "${hidden}" PARENT_SCOPE)
endfunction()

function(skalvo_check_layers)
  cmake_parse_arguments(L "" "TEST" "GUARDED;FORBIDDEN" ${ARGN})
  if(NOT L_TEST)
    message(FATAL_ERROR "skalvo_check_layers needs TEST <name>.")
  endif()
  foreach(target IN LISTS L_GUARDED L_FORBIDDEN)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "The layers check names ${target}, which is no target.")
    endif()
  endforeach()
  set(folder ${CMAKE_BINARY_DIR}/layers)
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})

  _skalvo_folder_targets(${PROJECT_SOURCE_DIR} queue hidden)
  set(seen ${queue})
  set(lines)
  foreach(line IN LISTS hidden)
    string(REPLACE "\t" "\thidden\t" line "${line}")
    list(APPEND lines "${line}\t")
  endforeach()
  while(queue)
    list(POP_FRONT queue target)
    get_target_property(type ${target} TYPE)
    get_target_property(aliased ${target} ALIASED_TARGET)
    get_target_property(imported ${target} IMPORTED)
    if(type STREQUAL "UTILITY")
      continue()
    elseif(aliased)
      # An alias links what it names, so a chain shows both.
      list(APPEND lines "${target}\talias\t\t${aliased}")
      if(NOT aliased IN_LIST seen)
        list(APPEND seen "${aliased}")
        list(APPEND queue "${aliased}")
      endif()
      continue()
    elseif(imported)
      set(kind imported)
      set(where "")
    else()
      set(kind project)
      get_target_property(source_dir ${target} SOURCE_DIR)
      file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${source_dir})
    endif()
    _skalvo_link_entries(${target} entries)
    list(JOIN entries "\t" tabbed)
    list(APPEND lines "${target}\t${kind}\t${where}\t${tabbed}")
    foreach(entry IN LISTS entries)
      if(TARGET "${entry}" AND NOT entry IN_LIST seen)
        list(APPEND seen "${entry}")
        list(APPEND queue "${entry}")
      endif()
    endforeach()
  endwhile()
  list(JOIN lines "\n" text)
  file(WRITE ${folder}/targets "${text}\n")
  file(WRITE ${folder}/guarded "${L_GUARDED}")
  file(WRITE ${folder}/forbidden "${L_FORBIDDEN}")

  add_test(NAME ${L_TEST} COMMAND ${CMAKE_COMMAND} -DLAYERS=${folder} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                                  -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
  set_tests_properties(${L_TEST} PROPERTIES TIMEOUT 60)
endfunction()
