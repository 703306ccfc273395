# The programs for the board itself: static 32-bit x86 for i686, as a live
# system on a Socket A board runs them. Its processors (Athlon Thunderbird,
# Duron, Athlon XP) are all 32-bit; the Thunderbird and early Durons have no
# SSE and none of them has SSE2, so the program's own code keeps to the i686
# set with the x87 for floating point. Debian's static 32-bit C library
# (libc6-dev-i386) is built for the same baseline and picks faster routines
# only after asking the CPU. Needs g++-multilib.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i686 -mno-sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
# CMake's own first test of the compiler only compiles, into a static
# library: where the 32-bit libraries are missing, a linked test would stop
# here with pages of linker output. cmake/multilib_check.cmake links a whole
# static 32-bit program instead and names the packages when it fails.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(K7TUNE_MULTILIB_CHECK ON)
