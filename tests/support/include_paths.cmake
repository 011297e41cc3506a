# The include roots are what holds the layers apart, so no source may name a header by a path of
# its own: an include that climbs out of its folder ("../") or starts at the root ("/") fails.
# cmake -DROOT=<source tree> -DFOLDERS=platform;data;... -P include_paths.cmake
set(bad "")
foreach(folder ${FOLDERS})
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\.|/)")
    foreach(line ${lines})
      file(RELATIVE_PATH rel ${ROOT} ${f})
      string(APPEND bad "\n  ${rel}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "includes by a path of their own, past the include roots:${bad}")
endif()
