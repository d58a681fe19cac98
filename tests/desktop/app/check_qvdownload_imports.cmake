# The program imports from the chip library exactly the functions its binding
# classes name: every export but the five below, which no binding member calls
# (the raw adapter exchange, and the variants that hand out the library's own
# memory instead of filling the caller's variables).
cmake_minimum_required(VERSION 3.25)
set(_never_imported
  Develop
  net_Chip_GetID
  net_Downloader_GetID
  net_GetDownloadedData_NUV_xml
  G3_SetupReturnDataDotNet)
set(_expected_count 96)

include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/ExportList.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/DynamicSymbols.cmake)
zorvik_read_export_names(${EXPORT_LIST} _exports)
set(_expected ${_exports})
list(REMOVE_ITEM _expected ${_never_imported})
list(LENGTH _expected _count)
if(NOT _count EQUAL _expected_count)
  message(FATAL_ERROR "the export list less the exclusions holds ${_count} names, not ${_expected_count}")
endif()

zorvik_dynamic_symbols(${PROGRAM} --undefined-only _undefined)
set(_imported ${_exports})
foreach(_name IN LISTS _exports)
  if(NOT _name IN_LIST _undefined)
    list(REMOVE_ITEM _imported ${_name})
  endif()
endforeach()
zorvik_require_same_names("${_imported}" "${_expected}"
  "qvdownload imports other exports of the library than its binding names")
message(STATUS "qvdownload imports exactly the ${_count} exports its binding names")
