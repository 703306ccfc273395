# The 32-bit build (cmake/i686.cmake) needs Debian's multilib packages: the
# 32-bit C library and the compiler's 32-bit side, headers (asm/errno.h
# comes through gcc-multilib's /usr/include/asm) and libraries alike.
# Without them the configure step would pass and the build fail later, on
# a missing header or library; this links a static -m32 program that
# reaches both first, and stops with one line when it does not link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE EXECUTABLE)
set(link_options)
if(K7TUNE_STATIC)
  set(link_options -static)
endif()
try_compile(K7TUNE_MULTILIB_LINKS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/multilib_check.cc
  LINK_OPTIONS ${link_options}
  NO_CACHE)
if(NOT K7TUNE_MULTILIB_LINKS)
  message(FATAL_ERROR "A 32-bit (-m32) program does not link here: install "
    "g++-multilib and libc6-dev-i386 (apt-get install g++-multilib "
    "libc6-dev-i386), then run cmake --preset linux-static again.")
endif()
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
