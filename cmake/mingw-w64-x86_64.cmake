# Cross-builds the runner and the assembler for 64-bit Windows with Debian's
# MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The -posix compiler, because the win32 thread model has no std::thread,
# which --jobs needs. Debian has no MinGW builds of elfutils or RE2: ELF
# programs, and a suite's stdout_matches and {student}, stay out of this build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The header-only libraries (CLI11, toml++, nlohmann-json) are the host's:
# cmake/HeaderOnlyLibraries.cmake gives them without the rest of /usr/include.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(ZENTREL_ELF OFF CACHE BOOL "")
set(ZENTREL_REGEX OFF CACHE BOOL "")
