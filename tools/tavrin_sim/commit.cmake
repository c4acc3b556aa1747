# Writes OUT, a header naming the source's git commit ("unknown" outside a checkout), at every
# build, touching it only when the commit changed so that only what includes it is rebuilt.
execute_process(COMMAND git rev-parse HEAD WORKING_DIRECTORY "${SOURCE}"
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT commit)
  set(commit unknown)
endif()
file(WRITE "${OUT}.new" "#define TAVRIN_COMMIT \"${commit}\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
file(REMOVE "${OUT}.new")
