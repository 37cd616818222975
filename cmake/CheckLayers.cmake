# cmake -DLAYERS=<build>/layers -DSOURCE_DIR=<source> -P CheckLayers.cmake
# The CTest test "layers": the rules of the layers, checked over the source
# tree and the targets the last configuration wrote down (SkalvoLayers.cmake).
# It fails, naming the rule and the file, target or chain that breaks it, when
#  1. a guarded target (the engine, the command line, the settings, the
#     automation client) links a widget library: Qt Widgets (by any name or
#     alias, or a library file named Qt6Widgets), or a widget-level target of
#     the project, in its whole link closure, or an imported target made in a
#     subfolder only, or a "Name::Space" that no target stands for, so that
#     what it links cannot be seen;
#  2. a file includes a header of a room above its own or beside it on the same
#     level, or a header of a component other than its identity;
#  3. a target links a target of a room above its own or beside it, or a
#     target of a component other than its identity;
#  4. a source file or a target lies in no room.
# Includes of both forms, "..." and <...>, are found as the compiler would
# find them: "..." beside the including file first, then either form by its
# path below any folder of the rooms ("com/Component.h" is
# platform/com/Component.h, "Limits.h" is imaging/core/Limits.h). Where a name
# could be more than one file, each of them must be allowed. A name no file of
# the rooms has (Qt's, the system's, moc's) is not the layers' business.

cmake_minimum_required(VERSION 3.25)

# The rooms, level by level from the top. A room uses the rooms of the levels
# below it, never one above it nor one beside it on its own level.
set(levels
  "app/mainwindow"
  "app/conversion app/options app/credits app/help"
  "app/skin"
  "convert"
  "batch"
  "settings"
  "imaging progressbar"
  "platform")
# The components: a room above sees of them only their identity, a header in
# an include folder of its own and the interface target that puts it on the
# include path.
set(component_rooms imaging progressbar)
set(exposed_imaging imaging/include/)
set(exposed_progressbar progressbar/include/)
set(identity_targets jangraphics_identity qbprogressbar_identity)
# Beside the layers: their files and targets are not ranked.
set(beside tests tools bench packaging cmake docs)

set(failures)
function(fail rule text)
  set(failures ${failures} "${text}\n    (rule: ${rule})" PARENT_SCOPE)
endfunction()

set(rooms)
set(level_number 0)
list(LENGTH levels level_count)
foreach(level IN LISTS levels)
  math(EXPR rank "${level_count} - ${level_number}")
  string(REPLACE " " ";" level "${level}")
  foreach(room IN LISTS level)
    string(MAKE_C_IDENTIFIER "${room}" key)
    set(rank_${key} ${rank})
    list(APPEND rooms ${room})
  endforeach()
  math(EXPR level_number "${level_number} + 1")
endforeach()
# Descending, so that a room inside a folder of another comes before it and a
# file's room is the innermost that holds it.
list(SORT rooms ORDER DESCENDING)

# The room of a path from the source root, or "" when none holds it.
function(room_of path out)
  set(${out} "" PARENT_SCOPE)
  foreach(room IN LISTS rooms)
    string(LENGTH "${room}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${room}/")
      set(${out} ${room} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Whether a thing of room `to` (`exposed`: it is a component's identity) may be
# used from room `from`; "" when it may, else the rule it breaks.
function(judge from to exposed out)
  set(${out} "" PARENT_SCOPE)
  if(to STREQUAL from)
    return()
  endif()
  if(to STREQUAL "")
    set(${out} "a room uses only the rooms below it, and what it uses lies in no room" PARENT_SCOPE)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${from}" from_key)
  string(MAKE_C_IDENTIFIER "${to}" to_key)
  if(rank_${to_key} GREATER rank_${from_key})
    set(${out} "a room uses only the rooms below it: ${to}/ lies above ${from}/" PARENT_SCOPE)
  elseif(rank_${to_key} EQUAL rank_${from_key})
    set(${out} "a room uses only the rooms below it: ${to}/ lies beside ${from}/, on its level" PARENT_SCOPE)
  elseif(to IN_LIST component_rooms AND NOT exposed)
    set(${out} "above a component only its identity is seen: ${exposed_${to}} and its identity target" PARENT_SCOPE)
  endif()
endfunction()

# 1. No widget library in a guarded target's link closure.
file(STRINGS ${LAYERS}/targets records)
file(READ ${LAYERS}/guarded guarded)
file(READ ${LAYERS}/forbidden forbidden)
list(APPEND forbidden Qt6::Widgets)
set(project_targets)
foreach(record IN LISTS records)
  string(REPLACE "\t" ";" fields "${record}")
  list(POP_FRONT fields name kind where)
  string(MAKE_C_IDENTIFIER "${name}" key)
  set(known_${key} TRUE)
  set(kind_${key} ${kind})
  set(folder_${key} "${where}")
  set(links_${key} "${fields}")
  if(kind STREQUAL "project")
    list(APPEND project_targets ${name})
  endif()
endforeach()

foreach(target IN LISTS guarded)
  # Breadth first, so that each culprit is told by a shortest chain, and once:
  # what lies beyond a culprit is not followed.
  set(queue ${target})
  set(seen ${target})
  string(MAKE_C_IDENTIFIER "${target}" key)
  set(chain_${key} "${target}")
  while(queue)
    list(POP_FRONT queue current)
    string(MAKE_C_IDENTIFIER "${current}" key)
    foreach(entry IN LISTS links_${key})
      if(entry IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${entry}")
      string(MAKE_C_IDENTIFIER "${entry}" entry_key)
      set(chain "${chain_${key}} -> ${entry}")
      set(chain_${entry_key} "${chain}")
      if(entry IN_LIST forbidden OR (NOT known_${entry_key} AND entry MATCHES "Qt6?Widgets"))
        fail("the engine, the command line, the settings and the automation client link no widget library"
             "${target} links a widget library: ${chain}")
      elseif(kind_${entry_key} STREQUAL "hidden")
        fail("every link of a guarded target is seen to its end"
             "${target} links ${entry}, an imported target that only ${folder_${entry_key}}/ sees (make it GLOBAL): ${chain}")
      elseif(known_${entry_key})
        list(APPEND queue "${entry}")
      elseif(entry MATCHES "::")
        fail("every link of a guarded target is seen to its end"
             "${target} links ${entry}, which no target seen from the top CMakeLists.txt stands for: ${chain}")
      endif()
    endforeach()
  endwhile()
endforeach()

# 2. Includes. Every header and source file below the rooms' top folders.
set(files)
set(tops)
foreach(room IN LISTS rooms)
  string(REGEX MATCH "^[^/]+" top "${room}")
  list(APPEND tops ${top})
endforeach()
list(REMOVE_DUPLICATES tops)
foreach(top IN LISTS tops)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false
       ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.hpp ${SOURCE_DIR}/${top}/*.cpp ${SOURCE_DIR}/${top}/*.cc)
  list(APPEND files ${found})
endforeach()
foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME)
  string(MAKE_C_IDENTIFIER "${name}" key)
  list(APPEND named_${key} ${file})
endforeach()

# The files of the rooms an include can mean, seen from folder dir.
function(resolve dir form header out)
  set(${out} "" PARENT_SCOPE)
  if(form STREQUAL "\"" AND EXISTS ${SOURCE_DIR}/${dir}/${header})
    get_filename_component(path ${SOURCE_DIR}/${dir}/${header} ABSOLUTE)
    file(RELATIVE_PATH path ${SOURCE_DIR} ${path})
    set(${out} ${path} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name "${header}" NAME)
  string(MAKE_C_IDENTIFIER "${name}" key)
  set(found)
  foreach(candidate IN LISTS named_${key})
    string(LENGTH "${candidate}" candidate_length)
    string(LENGTH "/${header}" header_length)
    if(candidate STREQUAL header)
      list(APPEND found ${candidate})
    elseif(candidate_length GREATER header_length)
      math(EXPR start "${candidate_length} - ${header_length}")
      string(SUBSTRING "${candidate}" ${start} -1 tail)
      if(tail STREQUAL "/${header}")
        list(APPEND found ${candidate})
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(include_count 0)
foreach(file IN LISTS files)
  room_of(${file} own)
  if(own STREQUAL "")
    fail("every source file lies in a room of the layers" "${file} lies in no room (cmake/CheckLayers.cmake lists them)")
    continue()
  endif()
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*(\"([^\"]+)\"|<([^>]+)>)")
      continue()
    endif()
    math(EXPR include_count "${include_count} + 1")
    if(CMAKE_MATCH_2)
      set(form "\"")
      set(header "${CMAKE_MATCH_2}")
      set(shown "\"${header}\"")
    else()
      set(form "<")
      set(header "${CMAKE_MATCH_3}")
      set(shown "<${header}>")
    endif()
    resolve("${dir}" "${form}" "${header}" meant)
    foreach(target_file IN LISTS meant)
      room_of(${target_file} to)
      set(exposed FALSE)
      if(to IN_LIST component_rooms)
        string(FIND "${target_file}" "${exposed_${to}}" at)
        if(at EQUAL 0)
          set(exposed TRUE)
        endif()
      endif()
      judge("${own}" "${to}" ${exposed} rule)
      if(rule)
        fail("${rule}" "${file} includes ${shown}, which is ${target_file}")
      endif()
    endforeach()
  endforeach()
endforeach()

# 3 and 4. Links between the project's targets.
foreach(target IN LISTS project_targets)
  string(MAKE_C_IDENTIFIER "${target}" key)
  set(where "${folder_${key}}")
  string(REGEX MATCH "^[^/]+" top "${where}")
  if(top IN_LIST beside)
    continue()
  endif()
  room_of("${where}/" own)
  if(own STREQUAL "")
    fail("every target lies in a room of the layers" "${target} (${where}/) lies in no room (cmake/CheckLayers.cmake lists them)")
    continue()
  endif()
  foreach(entry IN LISTS links_${key})
    string(MAKE_C_IDENTIFIER "${entry}" entry_key)
    if(kind_${entry_key} STREQUAL "alias")
      set(entry "${links_${entry_key}}")
      string(MAKE_C_IDENTIFIER "${entry}" entry_key)
    endif()
    if(NOT kind_${entry_key} STREQUAL "project")
      continue()
    endif()
    room_of("${folder_${entry_key}}/" to)
    if(to STREQUAL "")
      fail("a room links only targets of the rooms below it"
           "${target} (${where}/) links ${entry} (${folder_${entry_key}}/), which lies in no room")
      continue()
    endif()
    set(exposed FALSE)
    if(entry IN_LIST identity_targets)
      set(exposed TRUE)
    endif()
    judge("${own}" "${to}" ${exposed} rule)
    if(rule)
      fail("${rule}" "${target} (${where}/) links ${entry} (${folder_${entry_key}}/)")
    endif()
  endforeach()
endforeach()

if(failures)
  list(LENGTH failures count)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The layers are broken (${count}):\n  ${text}")
endif()
list(LENGTH files file_count)
list(LENGTH project_targets target_count)
list(JOIN guarded ", " names)
message(STATUS "layers: ${names} link no widget library; the ${include_count} includes of ${file_count} files "
               "and the links of ${target_count} targets reach nothing above or beside them")
