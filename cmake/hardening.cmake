# What the shipped Windows programs get beyond an ordinary build (scripts/check-pe checks it):
#  - the DLL search is restricted first thing (platform/win32/dll_search_win.cpp), and the static
#    import table holds known DLLs only: the other system DLLs are delay-loaded, so they load after
#    that restriction, from the system folder;
#  - built for size: -Os (the wizard's repaint and MD5 measured as fast as with -O2) and unused
#    functions and data left out of the link;
#  - symbols go into a separate NAME.exe.debug next to the program, which keeps a link to it;
#  - nothing that differs between two builds of the same sources (source and build paths).
# The exploit mitigations (ASLR, DEP) are linker flags of every Windows program: mingw-common.cmake.
if(NOT WIN32)
  function(qh_harden_program target)
    # The C++ runtime linked in: only the parts the program uses are loaded and relocated.
    target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--gc-sections)
  endfunction()
  return()
endif()

# System DLLs that are not known DLLs on every supported Windows (cmake/system-dlls.txt): each gets
# a delay-load import library that stands in for mingw's one (scripts/make-delay-lib).
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/system-dlls.txt delay_lines REGEX "^delay ")
list(TRANSFORM delay_lines REPLACE "^delay (.*)\\.dll$" "\\1" OUTPUT_VARIABLE QH_DELAY_LOAD_DLLS)
# The folder is named for the script that fills it, so a changed script makes them anew.
file(SHA256 ${CMAKE_SOURCE_DIR}/scripts/make-delay-lib qh_delay_script_hash)
string(SUBSTRING ${qh_delay_script_hash} 0 12 qh_delay_script_hash)
set(qh_delay_lib_dir ${CMAKE_BINARY_DIR}/delay-load-${qh_delay_script_hash})
foreach(dll ${QH_DELAY_LOAD_DLLS})
  if(NOT EXISTS ${qh_delay_lib_dir}/lib${dll}.a)
    execute_process(
      COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-delay-lib ${QH_MINGW_TRIPLET} ${dll} ${qh_delay_lib_dir}
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "making the delay-load library of ${dll} failed")
    endif()
  endif()
endforeach()

# Every Windows object is built for size, one section per function so the link can drop unused ones.
add_compile_options(-Os -ffunction-sections -fdata-sections)

# Neither the source nor the build folder ends up in the objects (debug information, __FILE__).
# The compiler runs in the build folder, which the debug information names as the compilation
# folder: it is mapped to "." by its own name, without the trailing "/". GCC tries the maps last
# given first, and takes plain prefixes: that map must come after the source folder's when the
# build folder lies inside it (the source map would take it to "build/NAME"), and before it
# otherwise (a sibling "/x/B.src" starts with "/x/B").
set(qh_source_map -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
set(qh_build_folder_map -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
string(FIND "${CMAKE_BINARY_DIR}/" "${CMAKE_SOURCE_DIR}/" build_inside_source)
if(build_inside_source EQUAL 0)
  add_compile_options(${qh_source_map} ${qh_build_folder_map})
else()
  add_compile_options(${qh_build_folder_map} ${qh_source_map})
endif()
add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}/=)

# Linked into each shipped program by qh_harden_program.
add_library(qh_dll_search OBJECT ${QH_PLATFORM}/dll_search_win.cpp)
add_library(qh_terminate_handler OBJECT ${QH_PLATFORM}/terminate_handler_win.cpp)

# The time stamp in the PE header: SOURCE_DATE_EPOCH when it is set (the linker reads it), none
# otherwise. Its value is kept in a file the shipped programs' links depend on, so a changed value
# relinks them.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(qh_source_date_epoch $ENV{SOURCE_DATE_EPOCH})
else()
  set(qh_source_date_epoch none)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/source-date-epoch.txt CONTENT "${qh_source_date_epoch}\n")

# qh_harden_program(TARGET): makes TARGET a shipped program as described above.
function(qh_harden_program target)
  target_link_libraries(${target} PRIVATE qh_dll_search qh_terminate_handler)
  # Searched before mingw's own folder: -lgdiplus and the like find the delay-load stand-ins. The
  # folder is given relative to the build tree, where links run, so that no path of the build tree
  # reaches the linker's ordering of import sections.
  file(RELATIVE_PATH relative_dir ${CMAKE_BINARY_DIR} ${qh_delay_lib_dir})
  target_link_options(${target} PRIVATE -L${relative_dir})
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/source-date-epoch.txt)
  set(exe $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${QH_MINGW_TRIPLET}-objcopy --only-keep-debug ${exe} ${exe}.debug
    COMMAND ${QH_MINGW_TRIPLET}-objcopy --strip-all --add-gnu-debuglink=${exe}.debug ${exe}
    COMMENT "Moving the symbols of ${target} into ${target}.exe.debug" VERBATIM)
endfunction()
