# Build settings of the product profile: what a vendor or a test build may change.
set(QH_PACKAGE_URL "https://cdn.qinghesoft.example/dl/pdf/package.zip"
    CACHE STRING "address of the product package")
set(QH_VERSION_MAJOR 1)
set(QH_VERSION_MINOR 25)
set(QH_VERSION_PATCH 6)
set(QH_VERSION_BUILD 91)
