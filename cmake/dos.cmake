# K7TUNE.COM and K7CMOS.COM: the portable core and each program's own files
# for real-mode DOS, with g++ -m16, a start-up of our own in nasm and a flat
# image at offset 100h, stored packed.
find_program(NASM nasm REQUIRED)
find_program(OBJCOPY objcopy REQUIRED)
find_program(PYTHON3 python3 REQUIRED)
set(K7TUNE_DOS_UNPACKER ${CMAKE_SOURCE_DIR}/src/os/unpack_dos.asm)

set(K7TUNE_DOS_SOURCES
  src/os/os_dos.cc
  src/os/memory_dos.cc
  src/machine/machine_dos.cc
)
set(K7TUNE_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/src/os/dos.ld)

# -march=i386 keeps out cmov and the like, which hang 16-bit emulators;
# -Oz, -mregparm=3, -fomit-frame-pointer and link-time optimisation each
# take off tens to hundreds of bytes; -malign-data=abi keeps arrays at their
# type's alignment instead of padding them out to 32 bytes for a cache the
# 16-bit program gains nothing from; the rest make freestanding real-mode code.
set(K7TUNE_DOS_FLAGS
  -m16 -march=i386 -Oz -mregparm=3 -fomit-frame-pointer -flto -malign-data=abi
  -ffreestanding -fno-exceptions -fno-rtti -nostdinc++
  -fno-pic -fno-pie -fno-stack-protector -mpreferred-stack-boundary=2
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
  -ffunction-sections -fdata-sections
  # The PSP fields sit at fixed low addresses (0080h), which GCC 12
  # otherwise warns about.
  --param=min-pagesize=0
)

# Each program's ceiling, in bytes on disk: the DOS build's tests fail past
# it (tests/dos) and bench/run prints it beside the size.
set(K7TUNE_DOS_CEILING_K7TUNE.COM 6144 CACHE INTERNAL "")
# K7CMOS.COM's: 12,288 bytes could not hold the guided learning of
# k7cmos /l in plain code (its dialogue, its folder of dumps, the learners
# run on those dumps, the replace of a section learned further), nor the
# question of /s before it replaces a file: 15,863 bytes, rounded up to a
# multiple of 512.
set(K7TUNE_DOS_CEILING_K7CMOS.COM 15872 CACHE INTERNAL "")

# Optimisations that made the programs larger under -m16, turned off group
# by group. bench/run builds the programs once without each group
# (K7TUNE_DOS_WITHOUT) and prints the bytes the group spares on each, as
# the code is now: a figure below zero is a group that costs bytes there.
set(K7TUNE_DOS_FLAG_GROUPS "")
macro(k7tune_dos_flag_group name)
  set(K7TUNE_DOS_FLAG_GROUP_${name} ${ARGN} CACHE INTERNAL "")
  list(APPEND K7TUNE_DOS_FLAG_GROUPS ${name})
endmacro()
# Moving code out of loops and branches, and branch-free selects, are meant
# to gain speed; the program's loops are not where its time goes.
k7tune_dos_flag_group(code-motion
  -fno-tree-loop-im -fno-if-conversion -fno-code-hoisting -fno-cse-follow-jumps
  -fno-tree-scev-cprop -fno-ssa-phiopt)
# Copying a loop's test in front of it, jump tables for switches and
# merging the tails of like blocks.
k7tune_dos_flag_group(branch-shapes -fno-tree-ch -fno-jump-tables
  -fno-tree-tail-merge)
# What each function reads and writes of the globals and of memory, known
# across the program, lets values stay in registers over calls: here that
# costs more saving and reloading than it spares.
k7tune_dos_flag_group(ipa-memory -fno-ipa-reference -fno-ipa-modref)
# The costlier optimisations, moving invariants out of loops in RTL, and
# full redundancy elimination on trees with the coalescing of its
# variables: on K7TUNE.COM they count together, hardly one by one.
k7tune_dos_flag_group(costlier-passes -fno-expensive-optimizations
  -fno-move-loop-invariants -fno-tree-fre -fno-tree-coalesce-vars)
set(K7TUNE_DOS_FLAG_GROUPS ${K7TUNE_DOS_FLAG_GROUPS} CACHE INTERNAL "")
set(K7TUNE_DOS_WITHOUT "" CACHE STRING
  "One of the groups of flags above to leave out, for bench/run's measures")
if(K7TUNE_DOS_WITHOUT AND NOT K7TUNE_DOS_WITHOUT IN_LIST K7TUNE_DOS_FLAG_GROUPS)
  message(FATAL_ERROR "K7TUNE_DOS_WITHOUT is ${K7TUNE_DOS_WITHOUT}, "
    "not one of ${K7TUNE_DOS_FLAG_GROUPS}")
endif()
foreach(group ${K7TUNE_DOS_FLAG_GROUPS})
  if(NOT group STREQUAL K7TUNE_DOS_WITHOUT)
    list(APPEND K7TUNE_DOS_FLAGS ${K7TUNE_DOS_FLAG_GROUP_${group}})
  endif()
endforeach()

set(K7TUNE_DOS_START ${CMAKE_CURRENT_BINARY_DIR}/start_dos.o)
add_custom_command(OUTPUT ${K7TUNE_DOS_START}
  COMMAND ${NASM} -f elf32 -o ${K7TUNE_DOS_START}
    ${CMAKE_SOURCE_DIR}/src/os/start_dos.asm
  DEPENDS src/os/start_dos.asm
  COMMENT "Assembling the DOS start-up")

# One image of a program's sources on the core and the DOS layer; extra
# arguments are compile definitions.
function(k7tune_dos_program target image sources)
  add_executable(${target} ${K7TUNE_CORE_SOURCES} ${${sources}}
    ${K7TUNE_DOS_SOURCES} ${K7TUNE_DOS_START})
  target_compile_options(${target} PRIVATE ${K7TUNE_WARNINGS} ${K7TUNE_DOS_FLAGS})
  target_compile_definitions(${target} PRIVATE ${ARGN})
  target_link_options(${target} PRIVATE ${K7TUNE_DOS_FLAGS}
    -nostdlib -static -no-pie
    -Wl,-T,${K7TUNE_DOS_LINKER_SCRIPT} -Wl,--gc-sections -Wl,--build-id=none
    -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments)
  set_target_properties(${target} PROPERTIES
    LINK_DEPENDS ${K7TUNE_DOS_LINKER_SCRIPT} SUFFIX ".elf")
  # --gc-sections works only on an ELF link, hence the flat image made
  # after it; the program on disk is that image packed behind its unpacker.
  set(flat ${CMAKE_CURRENT_BINARY_DIR}/${target}.bin)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${OBJCOPY} -O binary $<TARGET_FILE:${target}> ${flat}
    COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tools/pack_dos.py ${NASM}
      ${K7TUNE_DOS_UNPACKER} ${flat} ${CMAKE_CURRENT_BINARY_DIR}/${image})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    ${K7TUNE_DOS_UNPACKER} ${CMAKE_SOURCE_DIR}/tools/pack_dos.py)
endfunction()

k7tune_dos_program(k7tune_dos K7TUNE.COM K7TUNE_PROGRAM_SOURCES)
k7tune_dos_program(k7cmos_dos K7CMOS.COM K7CMOS_PROGRAM_SOURCES)
# The bench's builds: the same programs, counting their INT 21h calls.
k7tune_dos_program(k7tune_dos_counting K7COUNT.COM K7TUNE_PROGRAM_SOURCES
  K7TUNE_COUNT_DOS_CALLS)
k7tune_dos_program(k7cmos_dos_counting K7CCOUNT.COM K7CMOS_PROGRAM_SOURCES
  K7TUNE_COUNT_DOS_CALLS)
set_target_properties(k7tune_dos_counting k7cmos_dos_counting PROPERTIES
  EXCLUDE_FROM_ALL ON)

# The tables and the licence go beside the program, named as DOS shows them
# and with DOS line ends, ready to be copied to a floppy: the tables have
# them already, the licence is kept with LF in the tree.
foreach(file tables/fsball.txt tables/memall.txt)
  get_filename_component(name ${file} NAME)
  string(TOUPPER ${name} name)
  add_custom_command(TARGET k7tune_dos POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
      ${CMAKE_SOURCE_DIR}/${file} ${CMAKE_CURRENT_BINARY_DIR}/${name})
endforeach()
configure_file(gpl.txt GPL.TXT @ONLY NEWLINE_STYLE DOS)

# The boot floppy for users (dist/make-boot-floppy, with mtools): the
# FreeDOS floppy of third_party/freedos, or the user's own DOS boot floppy
# image, with both programs, their tables, the manuals and K7BOOT.BAT.
set(K7TUNE_BOOT_FLOPPY "" CACHE FILEPATH
  "A boot floppy image of your own DOS for the floppy target (empty: FreeDOS)")
# The floppy is made again only when one of its files changed, so that an
# image already written out (or being tried, ./demo floppy) is not made anew
# for nothing. The name of the image it starts from is kept in a file that
# is rewritten only when it changes: choosing another image makes it again.
set(K7TUNE_FLOPPY ${CMAKE_BINARY_DIR}/k7tune-${PROJECT_VERSION}-floppy.img)
file(CONFIGURE OUTPUT boot-floppy-source.txt CONTENT "${K7TUNE_BOOT_FLOPPY}\n")
if(K7TUNE_BOOT_FLOPPY)
  set(floppy_base ${K7TUNE_BOOT_FLOPPY})
else()
  set(floppy_base ${CMAKE_SOURCE_DIR}/third_party/freedos/freedos-boot-1440k.img.gz)
endif()
add_custom_command(OUTPUT ${K7TUNE_FLOPPY}
  COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/dist/make-boot-floppy
    ${CMAKE_BINARY_DIR} "${K7TUNE_BOOT_FLOPPY}"
  DEPENDS k7tune_dos k7cmos_dos ${floppy_base}
    ${CMAKE_BINARY_DIR}/boot-floppy-source.txt
    ${CMAKE_BINARY_DIR}/k7tune.8 ${CMAKE_BINARY_DIR}/k7cmos.8
    dist/make-boot-floppy dist/dos_files.py dist/k7boot.bat
    tables/fsball.txt tables/memall.txt doc/tables.txt gpl.txt
  COMMENT "Making the boot floppy k7tune-${PROJECT_VERSION}-floppy.img"
  VERBATIM)
add_custom_target(floppy DEPENDS ${K7TUNE_FLOPPY})

enable_testing()
add_subdirectory(tests/freedos)
add_subdirectory(tests/dos)
