/*
 * Looks up the identifier in the current user's registry and, when that yields nothing, hashes a
 * fresh seed and writes the result back.
 */
#include "net/device_id.h"

#include <cstdint>

#include "sys/md5.h"
#include "sys/registry.h"
#include "sys/text.h"
#include "sys/tick_count.h"

const char kDeviceIdKey[] = "Software\\QHSOFT";
const char kDeviceIdValue[] = "mn";

void EnsureDeviceId(std::string& deviceId) {
  RegistryRoot user(RegistryHive::kCurrentUser);
  std::string stored;
  uint32_t type = 0;
  // Cleared before the read, so a failed read leaves it empty and the caller's old text cannot
  // pass for a stored identifier.
  deviceId.clear();
  if (user.ReadValue(kDeviceIdKey, kDeviceIdValue, stored, type)) deviceId = stored;
  if (!deviceId.empty()) return;
  // The tick count is formatted signed: negative once it passes 2^31 ms.
  std::string seed = FormatString("%s%s%d", NewGuidText().c_str(), LocalTimeStamp().c_str(),
                                  static_cast<int>(static_cast<int32_t>(TickCount())));
  deviceId = Md5Hex(seed);
  user.WriteString(kDeviceIdKey, kDeviceIdValue, deviceId);
}
