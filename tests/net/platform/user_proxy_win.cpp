#include <windows.h>

#include <cstdint>
#include <vector>

#include "sys/system_proxy.h"
#include "user_proxy.h"

namespace {

void AppendDword(std::vector<uint8_t>& blob, uint32_t value) {
  for (int i = 0; i < 4; ++i) blob.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void AppendText(std::vector<uint8_t>& blob, const std::string& text) {
  AppendDword(blob, static_cast<uint32_t>(text.size()));
  blob.insert(blob.end(), text.begin(), text.end());
}

// The binary record Windows keeps per connection ("DefaultConnectionSettings"): version, change
// counter, flags (1 direct, 2 manual proxy, 4 configuration script), then proxy, exceptions and
// script address, each as a length and its bytes.
void WriteSettings(uint32_t flags, const std::string& proxy, const std::string& exceptions,
                   const std::string& script) {
  static uint32_t counter = 0;
  std::vector<uint8_t> blob;
  AppendDword(blob, 0x46);
  AppendDword(blob, ++counter);
  AppendDword(blob, flags);
  AppendText(blob, proxy);
  AppendText(blob, exceptions);
  AppendText(blob, script);
  blob.resize(blob.size() + 32, 0);
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections",
                      0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY, blob.data(),
                 static_cast<DWORD>(blob.size()));
  RegCloseKey(key);
  // As if the run started with these settings: they are read once per run.
  ForgetSystemProxies();
}

}  // namespace

void SetUserProxy(const std::string& proxy, const std::string& exceptions) {
  WriteSettings(proxy.empty() ? 1 : 3, proxy, exceptions, std::string());
}

void SetUserProxyScript(const std::string& scriptUrl) {
  WriteSettings(5, std::string(), std::string(), scriptUrl);
}
