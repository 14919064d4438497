// The version record of the executable, read back at run time by own_version::ReadFromElf.
// Four little-endian 16-bit numbers after an eight-byte tag.
#include <cstdint>

#ifndef QH_VERSION_MAJOR
#error "the build defines QH_VERSION_MAJOR..QH_VERSION_BUILD"
#endif

struct VersionRecord {
  char tag[8];
  uint16_t parts[4];
};

// Nothing refers to it: "retain" keeps its section through the link's dropping of unused ones.
extern "C" __attribute__((used, retain, section(".qh_version")))
const VersionRecord kQhVersionRecord = {{'Q', 'H', 'V', 'E', 'R', 'S', '1', '\0'},
                                        {QH_VERSION_MAJOR, QH_VERSION_MINOR, QH_VERSION_PATCH,
                                         QH_VERSION_BUILD}};
