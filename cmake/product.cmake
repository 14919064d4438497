# Build settings of the product profile: what a vendor or a test build may change.

# The product file: every product-specific constant of the profile (names, key, programs,
# registrations, ...; product/product.toml describes each field). Read at configure time by
# scripts/product-profile; a field that is missing, unknown or outside code page 936 stops the
# configuration with the field's name.
find_package(Python3 3.11 REQUIRED COMPONENTS Interpreter)
set(QH_PRODUCT_FILE "${CMAKE_SOURCE_DIR}/product/product.toml"
    CACHE FILEPATH "the product file (UTF-8 TOML or JSON) of the product this installer installs")
# Writes `out`, the C++ source of the profile's constants described by the product file `file`.
function(qh_product_constants out file)
  if(NOT IS_ABSOLUTE "${file}" OR NOT EXISTS "${file}")
    message(FATAL_ERROR "the product file ${file} does not exist (it must be named by its absolute path)")
  endif()
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/product-profile ${file} ${out}
    RESULT_VARIABLE status ERROR_VARIABLE problem)
  if(NOT status EQUAL 0)
    string(STRIP "${problem}" problem)
    message(FATAL_ERROR "${problem}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${file} ${CMAKE_SOURCE_DIR}/scripts/product-profile)
endfunction()
qh_product_constants(${CMAKE_BINARY_DIR}/product/product_constants.cpp ${QH_PRODUCT_FILE})
set(QH_PACKAGE_URL "https://cdn.qinghesoft.example/dl/pdf/package.zip"
    CACHE STRING "address of the product package")
set(QH_VERSION_MAJOR 1)
set(QH_VERSION_MINOR 25)
set(QH_VERSION_PATCH 6)
set(QH_VERSION_BUILD 91)

# Statistics server: base address (scheme and host, no trailing slash) and the 17-character key
# that signs every report. The defaults are test values; a vendor build passes its own with -D.
set(QH_STATS_URL "https://tj.qinghesoft.example" CACHE STRING "base address of the statistics server")
set(QH_STATS_SIGN_KEY "qh-test-key-00017" CACHE STRING "signing key of the statistics reports")
mark_as_advanced(QH_STATS_SIGN_KEY)
string(LENGTH "${QH_STATS_SIGN_KEY}" qh_key_length)
if(NOT qh_key_length EQUAL 17 OR NOT QH_STATS_SIGN_KEY MATCHES "^[!-~]+$")
  message(FATAL_ERROR "QH_STATS_SIGN_KEY must be 17 printable ASCII characters")
endif()
if(NOT QH_STATS_URL MATCHES "^https://[^/]+$")
  message(FATAL_ERROR "QH_STATS_URL must be https://host[:port] without a path")
endif()
if(NOT QH_PACKAGE_URL MATCHES "^https://[^/]+/")
  message(FATAL_ERROR "QH_PACKAGE_URL must be an https:// address of the package file")
endif()

# Name servers of the download's fallback attempts, one attempt each, in order (a repeated one is
# asked again): comma-separated addresses, each with an optional port ("127.0.0.1:5353",
# "[::1]:5353"). Empty: no fallback attempts.
set(QH_FALLBACK_NAME_SERVERS
    "8.8.8.8,114.114.114.114,101.198.198.198,223.5.5.5,180.76.76.76,101.226.4.6,123.125.81.6,101.226.4.6,101.226.4.6"
    CACHE STRING "name servers of the download's fallback attempts, comma-separated")
if(NOT QH_FALLBACK_NAME_SERVERS MATCHES "^[][0-9A-Fa-f.:, ]*$")
  message(FATAL_ERROR "QH_FALLBACK_NAME_SERVERS must be comma-separated addresses with optional ports")
endif()

# Certificate authorities a test or demo build trusts for its own servers: a PEM file read at
# configure time and compiled into the program, so it is trusted wherever the program runs. Empty:
# the platform's trusted store decides. Certificate checks are never turned off.
set(QH_CA_FILE "" CACHE FILEPATH "PEM file of certificate authorities to trust (empty: the system's store)")
if(QH_CA_FILE)
  if(NOT IS_ABSOLUTE "${QH_CA_FILE}" OR NOT EXISTS "${QH_CA_FILE}")
    message(FATAL_ERROR "QH_CA_FILE must name an existing PEM file by its absolute path")
  endif()
  file(READ "${QH_CA_FILE}" qh_ca_text)
  if(NOT qh_ca_text MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "QH_CA_FILE holds no PEM certificate")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QH_CA_FILE}")
endif()

# `out` = the bytes of `file` as a C initialiser list ("0x2d,0x2d,...,"), for generated sources.
function(qh_c_bytes out file)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# Optional pin of the package: its SHA-256 (64 hexadecimal digits). When set, a downloaded package
# with another digest counts as damaged and nothing of it is unpacked.
set(QH_PACKAGE_SHA256 "" CACHE STRING "SHA-256 the package must have (empty: not checked)")
if(QH_PACKAGE_SHA256 AND NOT QH_PACKAGE_SHA256 MATCHES "^[0-9a-fA-F]+$")
  message(FATAL_ERROR "QH_PACKAGE_SHA256 must be 64 hexadecimal digits")
endif()
string(LENGTH "${QH_PACKAGE_SHA256}" qh_pin_length)
if(QH_PACKAGE_SHA256 AND NOT qh_pin_length EQUAL 64)
  message(FATAL_ERROR "QH_PACKAGE_SHA256 must be 64 hexadecimal digits")
endif()
string(TOLOWER "${QH_PACKAGE_SHA256}" QH_PACKAGE_SHA256_LOWER)

# The vendor's minisign public keys, comma-separated (the second line of each minisign .pub file,
# "RW" and 54 more base64 digits). With any set, a package installs only with a valid signature
# by one of them; more than one lets a new key take over while packages signed by the old one
# are still served.
set(QH_PACKAGE_PUBLIC_KEYS "" CACHE STRING "minisign public keys that may sign the package, comma-separated (empty: not checked)")
set(QH_PACKAGE_PUBLIC_KEYS_CHECKED "")
string(REPLACE "," ";" qh_key_list "${QH_PACKAGE_PUBLIC_KEYS}")
foreach(qh_key IN LISTS qh_key_list)
  string(STRIP "${qh_key}" qh_key)
  if(qh_key STREQUAL "")
    continue()
  endif()
  # "RW" and a digit of Q-f decode to "Ed", the Ed25519 key's algorithm.
  if(NOT qh_key MATCHES "^RW[Q-Za-f][A-Za-z0-9+/]+$")
    message(FATAL_ERROR "QH_PACKAGE_PUBLIC_KEYS: \"${qh_key}\" is not a minisign public key (RW...)")
  endif()
  string(LENGTH "${qh_key}" qh_key_length)
  if(NOT qh_key_length EQUAL 56)
    message(FATAL_ERROR "QH_PACKAGE_PUBLIC_KEYS: \"${qh_key}\" is not a minisign public key (56 characters)")
  endif()
  list(APPEND QH_PACKAGE_PUBLIC_KEYS_CHECKED "${qh_key}")
endforeach()
list(JOIN QH_PACKAGE_PUBLIC_KEYS_CHECKED "," QH_PACKAGE_PUBLIC_KEYS_CHECKED)
