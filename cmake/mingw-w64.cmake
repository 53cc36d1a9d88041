# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers (posix thread model).
# Libraries come from the cache that setup/build-windows.sh fills: TOLMARSH_WIN_PREFIXES lists
# its prefixes (Qt, libxml2, SQLite); unset, the ones of the script's last build are used.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLMARSH_WIN_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLMARSH_WIN_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLMARSH_WIN_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLMARSH_WIN_TRIPLET}-windres)
set(CMAKE_AR ${TOLMARSH_WIN_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TOLMARSH_WIN_TRIPLET}-ranlib CACHE FILEPATH "")

# Try-compiles read this file again in a fresh project: pass the prefixes on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLMARSH_WIN_PREFIXES)

if(NOT DEFINED TOLMARSH_WIN_PREFIXES)
  if(DEFINED ENV{TOLMARSH_WIN_CACHE})
    set(_tolmarsh_win_cache "$ENV{TOLMARSH_WIN_CACHE}")
  else()
    set(_tolmarsh_win_cache "$ENV{HOME}/.cache/tolmarsh-win")
  endif()
  # Written by setup/build-windows.sh once every library in it is built.
  include("${_tolmarsh_win_cache}/current.cmake" OPTIONAL)
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${TOLMARSH_WIN_TRIPLET} ${TOLMARSH_WIN_PREFIXES})
set(CMAKE_PREFIX_PATH ${TOLMARSH_WIN_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the cross-built libraries alone, never the host's.
set(_tolmarsh_pc_dirs ${TOLMARSH_WIN_PREFIXES})
list(TRANSFORM _tolmarsh_pc_dirs APPEND /lib/pkgconfig)
string(JOIN : _tolmarsh_pc_libdir ${_tolmarsh_pc_dirs})
set(ENV{PKG_CONFIG_LIBDIR} "${_tolmarsh_pc_libdir}")
set(ENV{PKG_CONFIG_PATH} "")

# Qt's build tools (moc, rcc, uic) run on this machine: Debian's Qt of the same version.
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

# Runs cross-built tests and tools under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
