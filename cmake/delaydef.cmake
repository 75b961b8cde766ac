# delaydef.cmake - writes the module definition of a system library from the
# toolchain's import library of it: every function the import library names,
# for dlltool to make a delay-import library of (cmake/windows.cmake).
#
#   cmake -DNM=<nm> -DIMPORTS=<libX.a> -DDLL=<X.dll> -DOUT=<X.def> -P delaydef.cmake
execute_process(COMMAND ${NM} ${IMPORTS} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${IMPORTS}")
endif()
string(REGEX MATCHALL " I __imp_[A-Za-z0-9_@?]+" imports "${symbols}")
set(names)
foreach(import ${imports})
  string(REPLACE " I __imp_" "" name "${import}")
  list(APPEND names ${name})
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
if(NOT names)
  message(FATAL_ERROR "${IMPORTS} names no function")
endif()
list(JOIN names "\n" exports)
file(WRITE ${OUT} "LIBRARY ${DLL}\nEXPORTS\n${exports}\n")
