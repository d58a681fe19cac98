# Compares the dynamic symbols a library defines with the export list.
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/ExportList.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/DynamicSymbols.cmake)
zorvik_dynamic_symbols(${LIBRARY} --defined-only _defined)
zorvik_read_export_names(${EXPORT_LIST} _expected)
zorvik_require_same_names("${_defined}" "${_expected}" "exported symbols differ from the list")
list(LENGTH _expected _count)
message(STATUS "libzorvik exports exactly the ${_count} listed names")
