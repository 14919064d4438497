# mingw-w64 posix-thread variant, so std::thread and std::mutex work; everything linked statically.
set(CMAKE_C_COMPILER ${QH_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QH_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QH_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QH_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Exploit mitigations of every program: a relocatable image loaded at a random address (ASLR; the
# relocations stay in the file) and data pages that never execute (DEP). PE has no executable
# stack to switch off: with DEP the stack is not executable either.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--dynamicbase -Wl,--nxcompat ${QH_MINGW_LINK_FLAGS}")
