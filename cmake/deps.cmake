# Third-party libraries: Debian's packages on Linux, the cross-built static ones
# (scripts/setup-deps, under QH_DEPS_CACHE) for mingw.
set(QH_DEPS_CACHE "/opt/installer-deps" CACHE PATH "folder of the cross-built mingw libraries")

find_package(Threads REQUIRED)

if(WIN32)
  # Newest cached version of a cross-built package, built by the current build script: the prefix
  # ends in a hash of that script (scripts/setup-deps), so changed build options are never
  # satisfied by an older build.
  function(qh_cross_prefix out pkg)
    set(script ${CMAKE_SOURCE_DIR}/scripts/cross/build-${pkg})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
    file(SHA256 ${script} options)
    string(SUBSTRING ${options} 0 12 options)
    file(GLOB found LIST_DIRECTORIES true "${QH_DEPS_CACHE}/${QH_MINGW_TRIPLET}/${pkg}/*-${options}")
    list(SORT found COMPARE NATURAL)
    list(POP_BACK found last)
    if(NOT last OR NOT EXISTS "${last}/.done")
      message(FATAL_ERROR "${pkg} for ${QH_MINGW_TRIPLET} with the options of ${script} is missing: "
                          "run scripts/setup-deps")
    endif()
    set(${out} "${last}" PARENT_SCOPE)
  endfunction()

  qh_cross_prefix(curl_prefix curl)
  qh_cross_prefix(cares_prefix c-ares)
  qh_cross_prefix(minizip_prefix minizip)
  qh_cross_prefix(expat_prefix expat)
  qh_cross_prefix(deflate_prefix libdeflate)
  qh_cross_prefix(zstd_prefix zstd)

  # The C libraries as linked: on 32-bit Windows without their unwind tables. No exception is
  # thrown in C, and what they call back in our code throws nothing they would have to pass on
  # (docs/hardened-build.md). The tables are not only dead weight there: the linker keeps every
  # .eh_frame section whole, and with it every function the tables describe, used or not.
  # 64-bit Windows unwinds through .pdata, which stays.
  function(qh_c_library out lib)
    if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(${out} ${lib} PARENT_SCOPE)
      return()
    endif()
    string(SHA256 key ${lib})
    string(SUBSTRING ${key} 0 12 key)
    get_filename_component(name ${lib} NAME)
    set(copy ${CMAKE_BINARY_DIR}/c-libraries/${key}/${name})
    if(NOT EXISTS ${copy} OR ${lib} IS_NEWER_THAN ${copy})
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/c-libraries/${key})
      execute_process(COMMAND ${QH_MINGW_TRIPLET}-objcopy --remove-section=.eh_frame ${lib} ${copy}
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        file(REMOVE ${copy})
        message(FATAL_ERROR "taking the unwind tables out of ${lib} failed")
      endif()
    endif()
    set(${out} ${copy} PARENT_SCOPE)
  endfunction()
  qh_c_library(zlib_lib /usr/${QH_MINGW_TRIPLET}/lib/libz.a)
  qh_c_library(curl_lib ${curl_prefix}/lib/libcurl.a)
  qh_c_library(cares_lib ${cares_prefix}/lib/libcares.a)
  qh_c_library(minizip_lib ${minizip_prefix}/lib/libminizip.a)
  qh_c_library(deflate_lib ${deflate_prefix}/lib/libdeflate.a)
  qh_c_library(expat_lib ${expat_prefix}/lib/libexpat.a)
  qh_c_library(zstd_lib ${zstd_prefix}/lib/libzstd.a)

  add_library(qh_zlib INTERFACE)
  target_link_libraries(qh_zlib INTERFACE ${zlib_lib})

  add_library(qh_curl INTERFACE)
  target_include_directories(qh_curl SYSTEM INTERFACE ${curl_prefix}/include)
  target_compile_definitions(qh_curl INTERFACE CURL_STATICLIB)
  target_link_libraries(qh_curl INTERFACE ${curl_lib} qh_zlib bcrypt advapi32 crypt32 ws2_32)

  add_library(qh_cares INTERFACE)
  target_include_directories(qh_cares SYSTEM INTERFACE ${cares_prefix}/include)
  target_compile_definitions(qh_cares INTERFACE CARES_STATICLIB)
  target_link_libraries(qh_cares INTERFACE ${cares_lib} iphlpapi advapi32 ws2_32)

  add_library(qh_minizip INTERFACE)
  target_include_directories(qh_minizip SYSTEM INTERFACE ${minizip_prefix}/include)
  target_link_libraries(qh_minizip INTERFACE ${minizip_lib} qh_zlib)

  add_library(qh_deflate INTERFACE)
  target_include_directories(qh_deflate SYSTEM INTERFACE ${deflate_prefix}/include)
  target_link_libraries(qh_deflate INTERFACE ${deflate_lib})

  add_library(qh_zstd INTERFACE)
  target_include_directories(qh_zstd SYSTEM INTERFACE ${zstd_prefix}/include)
  target_link_libraries(qh_zstd INTERFACE ${zstd_lib})
  # The tests frame their packages; the shipped programs only decode.
  add_library(qh_zstd_encoder INTERFACE)
  target_link_libraries(qh_zstd_encoder INTERFACE ${zstd_prefix}/lib/libzstd-encoder.a qh_zstd)

  add_library(qh_expat INTERFACE)
  target_include_directories(qh_expat SYSTEM INTERFACE ${expat_prefix}/include)
  target_compile_definitions(qh_expat INTERFACE XML_STATIC)
  target_link_libraries(qh_expat INTERFACE ${expat_lib})

  # GoogleTest from Debian's sources, compiled with the cross compiler.
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(qh_gtest INTERFACE)
  target_link_libraries(qh_gtest INTERFACE gtest gmock gtest_main)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
  pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
  pkg_check_modules(QHZLIB REQUIRED IMPORTED_TARGET zlib)
  pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
  pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  # libcurl's headers only: the library loads at the first call (platform/linux/curl_loader_linux.cpp).
  add_library(qh_curl STATIC ${CMAKE_SOURCE_DIR}/platform/linux/curl_loader_linux.cpp)
  target_include_directories(qh_curl SYSTEM PUBLIC ${CURL_INCLUDE_DIRS})
  target_link_libraries(qh_curl PUBLIC ${CMAKE_DL_LIBS})
  add_library(qh_cares INTERFACE)
  target_link_libraries(qh_cares INTERFACE PkgConfig::CARES)
  add_library(qh_zlib INTERFACE)
  target_link_libraries(qh_zlib INTERFACE PkgConfig::QHZLIB)
  add_library(qh_minizip INTERFACE)
  target_link_libraries(qh_minizip INTERFACE PkgConfig::MINIZIP)
  add_library(qh_deflate INTERFACE)
  target_link_libraries(qh_deflate INTERFACE PkgConfig::DEFLATE)
  add_library(qh_zstd INTERFACE)
  target_link_libraries(qh_zstd INTERFACE PkgConfig::ZSTD)
  add_library(qh_zstd_encoder INTERFACE)
  target_link_libraries(qh_zstd_encoder INTERFACE qh_zstd)
  add_library(qh_expat INTERFACE)
  target_link_libraries(qh_expat INTERFACE PkgConfig::EXPAT)
  add_library(qh_gtk INTERFACE)
  target_link_libraries(qh_gtk INTERFACE PkgConfig::GTK3)

  find_package(GTest REQUIRED)
  add_library(qh_gtest INTERFACE)
  target_link_libraries(qh_gtest INTERFACE GTest::gtest GTest::gmock GTest::gtest_main)
  find_package(benchmark QUIET)
endif()
