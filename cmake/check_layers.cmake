# Checks that the program's layers include one another in one direction only.
cmake_policy(SET CMP0057 NEW)
# Run as: cmake -DSOURCE_DIR=<dir holding the layer folders> -P check_layers.cmake
#
# Lowest first. A layer may include its own headers and those of the layers
# named after it; the four stages may not include one another, and only the
# program (run/) includes the terminal adapter.
set(allowed_common   common)
set(allowed_stop     stop common)
set(allowed_file     file stop common)
set(allowed_console  console file stop common)
set(allowed_failure  failure console file stop common)
set(allowed_terminal terminal console file stop common)
set(allowed_records  records failure console file stop common)
set(stage_deps records failure console file stop common)
set(allowed_setup    setup    ${stage_deps})
set(allowed_analysis analysis ${stage_deps})
set(allowed_bulletin bulletin ${stage_deps})
set(allowed_backup   backup   ${stage_deps})
# The statistics file and page show what the scan and the bulletin give.
set(allowed_report   report bulletin analysis ${stage_deps})
set(allowed_run      run setup analysis bulletin backup report records failure terminal console file stop common)
set(layers common stop file console failure terminal records setup analysis bulletin backup report run)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()

set(problems "")
file(GLOB folders RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    continue()
  endif()
  if(NOT folder IN_LIST layers)
    string(APPEND problems "  src/${folder}/ is not a known layer (add it to cmake/check_layers.cmake)\n")
    continue()
  endif()
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    # Both "folder/..." and <folder/...> reach a layer's headers (src/ is on
    # the include path); an angle-bracket include of a folder that is not a
    # layer (<sys/stat.h>) is the system's.
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\"<>/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\"<>/]+)/.*" "\\1;\\2" parts "${line}")
      list(GET parts 0 bracket)
      list(GET parts 1 target)
      if(bracket STREQUAL "<" AND NOT target IN_LIST layers)
        continue()
      endif()
      if(NOT target IN_LIST allowed_${folder})
        file(RELATIVE_PATH shown ${SOURCE_DIR}/.. ${source})
        string(APPEND problems "  ${shown} includes ${target}/: ${folder}/ may include only ${allowed_${folder}}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Layer check failed:\n${problems}")
endif()
