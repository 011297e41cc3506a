# Installs the build tree into PREFIX (removed first) and fails unless the programs and every manual
# page of docs/ are where `cmake --install` is documented to put them.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE rc
                OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
file(GLOB pages RELATIVE ${DOCS} ${DOCS}/*.1)
set(expected bin/orlevan bin/orlevan-check)
foreach(page ${pages})
  list(APPEND expected share/man/man1/${page}.gz)
endforeach()
foreach(f ${expected})
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
