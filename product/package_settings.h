#pragma once

// Build setting QH_PACKAGE_SHA256 (cmake/product.cmake): the SHA-256 the downloaded package must
// have, 64 lower-case hexadecimal digits, or empty text when the package is not pinned.
extern const char kPackageSha256[];
