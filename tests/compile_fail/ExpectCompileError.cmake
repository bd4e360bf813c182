# Checks that SOURCE does not compile, with the text of its "// expect-error: " first
# line among the diagnostics, and that it does compile with ZELK_COMPILE_FAIL_CONTROL
# defined (so the failure is the one meant, not a stray mistake).
#   cmake -DCXX=<compiler> -DINCLUDE=<dir> -DSOURCE=<file> -P ExpectCompileError.cmake
file(STRINGS "${SOURCE}" first LIMIT_COUNT 1)
string(REGEX MATCH "^// expect-error: (.+)$" marker "${first}")
if(NOT marker)
  message(FATAL_ERROR "${SOURCE}: the first line must be \"// expect-error: <text>\"")
endif()
set(expected "${CMAKE_MATCH_1}")
set(compile ${CXX} -std=c++20 -fsyntax-only -I${INCLUDE} ${SOURCE})

execute_process(COMMAND ${compile} -DZELK_COMPILE_FAIL_CONTROL RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the control build of ${SOURCE} fails:\n${out}")
endif()

execute_process(COMMAND ${compile} RESULT_VARIABLE rc ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiles; it must fail with \"${expected}\"")
endif()
string(FIND "${out}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} fails without \"${expected}\":\n${out}")
endif()
