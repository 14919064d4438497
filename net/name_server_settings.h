#pragma once

// Build setting QH_FALLBACK_NAME_SERVERS: the name servers of the download's fallback attempts,
// comma-separated, each an address with an optional port.
extern const char kFallbackNameServers[];
