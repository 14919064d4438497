# Build settings of the product profile: what a vendor or a test build may change.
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
