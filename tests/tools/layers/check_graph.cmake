# Writes the link graph of the configured project into a scratch folder and
# runs the layer checker over it.
set(scratch "${BINARY}/layers-graph")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
execute_process(COMMAND "${CMAKE_COMMAND}" "--graphviz=${scratch}/deps.dot" "${BINARY}"
                RESULT_VARIABLE configured OUTPUT_QUIET)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "could not write the link graph")
endif()
execute_process(COMMAND "${PYTHON}" "${CHECKER}" "${SOURCE}" "${scratch}/deps.dot"
                RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
  message(FATAL_ERROR "layer check failed")
endif()
