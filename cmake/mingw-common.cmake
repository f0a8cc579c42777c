# Shared part of the two Windows cross toolchains. The including file sets
# VARNOL_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

# The POSIX thread model: GoogleTest needs std::mutex, which the win32 model's
# C++ library lacks. With -static below, winpthread is linked in.
set(CMAKE_C_COMPILER ${VARNOL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARNOL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VARNOL_MINGW_TRIPLE}-windres)

# Headers and libraries come from the cross tree only (and libdeflate from
# where tools/install-dependencies builds it); build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VARNOL_MINGW_TRIPLE} /opt/varnol-libdeflate/${VARNOL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs must run without any DLL beside them: the C++ runtime, libgcc,
# winpthread, zlib and libdeflate are linked in.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run through Wine (see tools/wine-run).
get_filename_component(VARNOL_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${VARNOL_SOURCE_ROOT}/tools/wine-run")
