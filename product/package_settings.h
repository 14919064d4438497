#pragma once

// Build setting QH_PACKAGE_SHA256 (cmake/product.cmake): the SHA-256 the downloaded package must
// have, 64 lower-case hexadecimal digits, or empty text when the package is not pinned.
extern const char kPackageSha256[];

// Build setting QH_PACKAGE_PUBLIC_KEYS: the vendor's minisign public keys, comma-separated, checked
// at configure time; empty text when packages are not checked by signature.
extern const char kPackagePublicKeys[];
