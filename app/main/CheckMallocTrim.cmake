# Fails when the program does not define and export malloc_trim itself (the platform libraries and
# the analysis layer would reach the C library's, which cannot give tcmalloc's memory back), or,
# with TCMALLOC set, when its malloc_trim does not call into tcmalloc. Run with cmake -DEXE=<file>
# [-DTCMALLOC=1] -P.
if(NOT EXISTS "${EXE}")
  message(FATAL_ERROR "no program at ${EXE}")
endif()
execute_process(COMMAND nm -D --defined-only ${EXE} OUTPUT_VARIABLE exported ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D ${EXE} failed: ${rc}")
endif()
if(NOT exported MATCHES "(^|\n)[0-9a-f]+ T malloc_trim(\n|$)")
  execute_process(COMMAND nm -D ${EXE} OUTPUT_VARIABLE all ERROR_QUIET)
  string(REGEX MATCHALL "[^\n]*malloc_trim[^\n]*" seen "${all}")
  message(FATAL_ERROR "${EXE} does not export a malloc_trim of its own: ${seen}")
endif()
if(TCMALLOC)
  execute_process(COMMAND nm -D --undefined-only ${EXE} OUTPUT_VARIABLE undefined ERROR_QUIET)
  execute_process(COMMAND nm -C --defined-only ${EXE} OUTPUT_VARIABLE defined ERROR_QUIET)
  if(NOT undefined MATCHES "MallocExtension" AND NOT defined MATCHES "MallocExtension")
    message(FATAL_ERROR "${EXE}: malloc_trim does not reach tcmalloc's MallocExtension")
  endif()
endif()
message(STATUS "${EXE} exports its own malloc_trim")
