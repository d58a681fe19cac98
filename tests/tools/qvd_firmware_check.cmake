# Packs a small record list with qvd-firmware and checks what list and dump
# make of it; a file packed with another key text reads only with that key
# text in ZORVIK_FIRMWARE_KEY; failures and wrong command lines exit 1 and 2.
# Wants TOOL, RECORDS and WORK_DIR.

function(run expected_status)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${ARGN}\nexit ${status}, expected ${expected_status}\n${out}${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# The output of the last run against the pieces given, joined.
function(expect_output)
  string(CONCAT expected ${ARGN})
  if(NOT output STREQUAL expected)
    message(FATAL_ERROR "output:\n${output}\nexpected:\n${expected}")
  endif()
endfunction()

set(file ${WORK_DIR}/qvd_firmware_check.bin)
set(fixed --salt 0011223344556677 --iv 8899aabbccddeeff)
set(listing "03!05\nA3:01 A3!02\nmodel 03 version 05: 1 record\n"
  "model A3 version 01: 1 record\nmodel A3 version 02: 2 records\n")

run(0 ${TOOL} pack ${fixed} ${RECORDS} ${file})
run(0 ${TOOL} list ${file})
expect_output(${listing})
run(0 ${TOOL} dump ${file})
expect_output("A302000010123475  crc ok\nA301000000FFFFFE  crc ok\n030500000000014F  crc ok\n"
  "A302000011567800  crc WRONG\n")

set(key "Another-key-text-26-chars!")
run(0 ${TOOL} pack ${fixed} --key ${key} ${RECORDS} ${file})
run(1 ${TOOL} list ${file})
run(0 ${CMAKE_COMMAND} -E env ZORVIK_FIRMWARE_KEY=${key} ${TOOL} list ${file})
expect_output(${listing})

run(1 ${TOOL} list ${WORK_DIR}/qvd_firmware_missing.bin)
run(2 ${TOOL} pack --salt 0011 ${RECORDS} ${file})
run(2 ${TOOL} pack --key short ${RECORDS} ${file})
run(2 ${TOOL} list)
run(2 ${TOOL} unpack ${file})
file(REMOVE ${file})
