# A probe of the layering: a one-line source in a folder named after the layer, including HEADER,
# compiled with the include roots of the layer's library (ROOTS). EXPECT is "seen" (it compiles) or
# "refused" (the header is a missing file there).
# cmake -DCXX=... -DDIR=... -DLAYER=screen -DHEADER=data/station.h -DEXPECT=refused -DROOTS=a;b -P layer_probe.cmake
set(probe ${DIR}/${LAYER}/probe.cpp)
file(WRITE ${probe} "#include \"${HEADER}\"\n")
set(flags -std=c++20 -fsyntax-only)
foreach(root ${ROOTS})
  list(APPEND flags -I${root})
endforeach()
execute_process(COMMAND ${CXX} ${flags} ${probe} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(FIND "${out}" "${HEADER}" named)
if(EXPECT STREQUAL "seen" AND NOT status EQUAL 0)
  message(FATAL_ERROR "${LAYER}/ cannot include ${HEADER}:\n${out}")
elseif(EXPECT STREQUAL "refused" AND status EQUAL 0)
  message(FATAL_ERROR "${LAYER}/ includes ${HEADER}, a header of a layer it must not see")
elseif(EXPECT STREQUAL "refused" AND (named EQUAL -1 OR NOT out MATCHES "No such file|not found"))
  message(FATAL_ERROR "${LAYER}/ failed on something other than a missing ${HEADER}:\n${out}")
endif()
message(STATUS "${LAYER}/ including ${HEADER}: ${EXPECT}")
