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
