#pragma once
#include <string>

// The device identifier: 32 lower-case hex digits made once per user and kept as the string
// value "mn" under HKCU "Software\\QHSOFT". A stored non-empty value is used as it is; otherwise
// a new one is made from a GUID, the local time and the tick count, and stored (a failed store
// only means the next run makes another).
void EnsureDeviceId(std::string& deviceId);

// The registry place of the identifier.
extern const char kDeviceIdKey[];
extern const char kDeviceIdValue[];
