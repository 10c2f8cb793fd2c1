# cmake -DROOT=<the desktop application's folder> -DLAYERS=<layer;...> -DSTAMP=<file> -P LayerIncludes.cmake
#
# The layers' include roots hold a header back from a layer that does not link its layer, but the
# compiler looks beside the including file first. So an include of a layer's file that climbs out of
# its folder ("../"), is absolute, or is found beside the file would pass by the roots: each one is
# refused here, and the build stops.
set(refused)
foreach(layer ${LAYERS})
  file(GLOB files ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  foreach(file ${files})
    get_filename_component(dir ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(NOT line MATCHES "#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")
        list(APPEND refused "${file}: an include the check cannot read: ${line}")
        continue()
      endif()
      set(quote ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      if(name MATCHES "(^|/)\\.\\.(/|$)" OR IS_ABSOLUTE "${name}")
        list(APPEND refused "${file}: ${line} (include a layer's file by its folder from the layer's root)")
      elseif(quote STREQUAL "\"" AND EXISTS ${dir}/${name})
        list(APPEND refused "${file}: ${line} (name the folder: \"${layer}/${name}\")")
      endif()
    endforeach()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n" text)
  message(FATAL_ERROR "Includes that pass by the layers' include roots:\n${text}")
endif()
file(TOUCH ${STAMP})
