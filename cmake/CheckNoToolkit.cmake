# cmake -DPROGRAM=path -P CheckNoToolkit.cmake: fails when the program loads a
# wxWidgets or GTK library, as ldd lists what it loads (directly or through
# another library).
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libraries ERROR_VARIABLE error RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed: ${error}")
endif()
string(REGEX MATCHALL "[^\n\t ]*lib(wx|gtk-|gdk-)[^\n\t ]*" toolkit "${libraries}")
if(toolkit)
  list(REMOVE_DUPLICATES toolkit)
  message(FATAL_ERROR "${PROGRAM} loads toolkit libraries: ${toolkit}")
endif()
message(STATUS "${PROGRAM} loads no wx, GTK or GDK library")
