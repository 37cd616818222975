# cmake -DCLOSURES=<build>/layers -DSOURCE_DIR=<source> -P CheckLayers.cmake
# The CTest test "layers" (see SkalvoLayers.cmake): fails, naming the chain or
# the line, when
#  - a guarded library's link closure, as the last configuration found it,
#    holds a forbidden target or a widget library, or
#  - a source folder includes a header of a folder above it. From the top:
#    app (the window) > convert (the command line) > batch (the engine) >
#    settings > imaging, progressbar (the component libraries) > platform.
#    A header is found as the compiler would: beside the including file, by
#    its path from the source tree or platform/ ("com/Automation.h"), else by
#    its file name in any folder, where one of the same rank or below will do.

cmake_minimum_required(VERSION 3.25)

file(READ ${CLOSURES}/guarded guarded)
file(READ ${CLOSURES}/forbidden forbidden)
set(failures)
foreach(target IN LISTS guarded)
  if(NOT EXISTS ${CLOSURES}/${target}.closure)
    list(APPEND failures "no link closure written for ${target}: configure again")
    continue()
  endif()
  file(STRINGS ${CLOSURES}/${target}.closure lines)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[^\t]*" item "${line}")
    string(REGEX REPLACE "^[^\t]*\t" "" chain "${line}")
    if(item IN_LIST forbidden OR item MATCHES "(^|/)(lib)?Qt6?Widgets")
      list(APPEND failures "${target} links a widget library: ${chain}")
    endif()
  endforeach()
endforeach()

set(ranks app 5 convert 4 batch 3 settings 2 imaging 1 progressbar 1 platform 0)
set(folders)
set(index 0)
list(LENGTH ranks count)
while(index LESS count)
  list(GET ranks ${index} folder)
  math(EXPR next "${index} + 1")
  list(GET ranks ${next} rank)
  set(rank_${folder} ${rank})
  list(APPEND folders ${folder})
  math(EXPR index "${index} + 2")
endwhile()

# Every header and source of the ranked folders, and by file name the ranks that hold one.
set(files)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND files ${found})
  foreach(file IN LISTS found)
    get_filename_component(name ${file} NAME)
    string(MAKE_C_IDENTIFIER "${name}" key)
    list(APPEND ranks_of_${key} ${rank_${folder}})
  endforeach()
endforeach()

function(rank_of path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  set(${out} "${rank_${top}}" PARENT_SCOPE)
endfunction()

foreach(file IN LISTS files)
  rank_of(${file} own)
  get_filename_component(dir ${file} DIRECTORY)
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    set(found_ranks)
    if(EXISTS ${SOURCE_DIR}/${dir}/${header})
      set(found_ranks ${own})
    elseif(header MATCHES "/")
      foreach(base "" "platform/")
        if(EXISTS ${SOURCE_DIR}/${base}${header})
          rank_of(${base}${header} rank)
          list(APPEND found_ranks ${rank})
        endif()
      endforeach()
    else()
      string(MAKE_C_IDENTIFIER "${header}" key)
      set(found_ranks ${ranks_of_${key}})
    endif()
    if("${found_ranks}" STREQUAL "")
      continue() # generated (moc) or a system header written in quotes
    endif()
    list(SORT found_ranks COMPARE NATURAL)
    list(GET found_ranks 0 lowest)
    if(lowest GREATER own)
      list(APPEND failures "${file} includes \"${header}\", a header of a folder above it")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The layers are broken:\n  ${text}")
endif()
list(LENGTH files checked)
list(JOIN guarded ", " names)
message(STATUS "layers: ${names} link no widget library; ${checked} files include nothing from above")
