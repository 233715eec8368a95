# Compiles a catalog with msgfmt --check --statistics and fails when msgfmt
# does, or when the catalog holds an untranslated or fuzzy message.
# Usage: cmake -DMSGFMT=... -DPO=... -DMO=... -P CompileCatalog.cmake
get_filename_component(dir ${MO} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${MSGFMT} --check --statistics --output-file=${MO} ${PO}
                RESULT_VARIABLE result ERROR_VARIABLE statistics)
string(STRIP "${statistics}" statistics)
if(NOT result EQUAL 0)
  file(REMOVE ${MO})
  message(FATAL_ERROR "msgfmt failed on ${PO}:\n${statistics}")
endif()
if(statistics MATCHES "untranslated|fuzzy")
  file(REMOVE ${MO})
  message(FATAL_ERROR "${PO} is incomplete: ${statistics}")
endif()
message(STATUS "${PO}: ${statistics}")
