# Fails when a built program is larger than its ceiling:
#   cmake -DPROGRAM=FILE -DCEILING=BYTES -P size_ceiling.cmake
file(SIZE "${PROGRAM}" size)
get_filename_component(name "${PROGRAM}" NAME)
math(EXPR over "${size} - ${CEILING}")
if(over GREATER 0)
  message(FATAL_ERROR "${name} is ${size} bytes, ${over} over its ceiling of ${CEILING}")
endif()
message("${name} is ${size} bytes, at most ${CEILING}")
