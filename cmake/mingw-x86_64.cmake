# The same sources as 64-bit Windows code: what the Windows tests run under wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QH_MINGW_TRIPLET x86_64-w64-mingw32)
set(QH_MINGW_LINK_FLAGS "-Wl,--high-entropy-va")  # ASLR over the whole 64-bit address space
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
