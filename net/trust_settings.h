#pragma once
#include <cstddef>

// Build setting QH_CA_FILE: the PEM text of the certificate authorities a test or demo build
// trusts for its own servers, or nothing (size 0): then the platform's store decides.
extern const unsigned char kEmbeddedCaPem[];
extern const size_t kEmbeddedCaPemSize;
