# Links the 32-bit Windows objects of the exports layer into a DLL. The
# library core is not part of it, so the linker is told to write the DLL in
# spite of unresolved symbols; every other complaint, and any unresolved
# symbol outside namespace zorvik, fails the link.
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${CXX} -shared -o ${OUTPUT} ${OBJECTS} -Wl,--noinhibit-exec
  OUTPUT_VARIABLE _out ERROR_VARIABLE _out RESULT_VARIABLE _rc)
string(REPLACE "\n" ";" _lines "${_out}")
set(_unexpected "")
foreach(_line IN LISTS _lines)
  if(_line STREQUAL "" OR _line MATCHES ": undefined reference to `zorvik::" OR _line MATCHES ": in function `")
    continue()
  endif()
  string(APPEND _unexpected "  ${_line}\n")
endforeach()
if(NOT _rc EQUAL 0 OR NOT _unexpected STREQUAL "" OR NOT EXISTS ${OUTPUT})
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "linking ${OUTPUT} failed (exit ${_rc}):\n${_unexpected}")
endif()
