# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TETRABLOOM_MINGW_PREFIX x86_64-w64-mingw32)
# The posix flavour: std::thread, std::mutex and friends through winpthreads.
set(CMAKE_C_COMPILER ${TETRABLOOM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TETRABLOOM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TETRABLOOM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TETRABLOOM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the programs import only DLLs that come with Windows (no libstdc++, libgcc or
# winpthread DLL beside them).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Each test program starts under Wine; the wrapper reuses the wineserver that
# scripts/wine-session.sh keeps for the run.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
