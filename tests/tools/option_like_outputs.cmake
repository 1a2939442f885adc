# Each tool that writes into a folder or file named on its command line
# refuses a name that starts with "-" (an option passed on by mistake, such
# as a test runner's --gtest_filter=...), and makes nothing.
#   cmake -DWORK=DIR -DTOOLS="name=COMMAND;..." -P option_like_outputs.cmake
# COMMAND is the tool's path and its arguments, with @OUT@ where the output
# goes (words joined by "|").
foreach(entry IN LISTS TOOLS)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  set(name "${CMAKE_MATCH_1}")
  string(REPLACE "|" ";" words "${CMAKE_MATCH_2}")
  foreach(out IN ITEMS "--gtest_filter=WebNightly*" "-o")
    set(dir "${WORK}/${name}")
    file(REMOVE_RECURSE "${dir}")
    file(MAKE_DIRECTORY "${dir}")
    string(REPLACE "@OUT@" "${out}" command "${words}")
    execute_process(COMMAND ${command} WORKING_DIRECTORY "${dir}" RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
    file(GLOB made "${dir}/*" "${dir}/.*")
    if(code EQUAL 0)
      message(SEND_ERROR "${name} took ${out} as its output")
    endif()
    if(made)
      message(SEND_ERROR "${name} given ${out} made: ${made}")
    endif()
    if(NOT err MATCHES "looks like an option")
      message(SEND_ERROR "${name} given ${out} said: ${err}")
    endif()
    file(REMOVE_RECURSE "${dir}")
  endforeach()
endforeach()
