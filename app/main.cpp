// Process entry of the installer.
#include <cstdio>

#include "app/product_profile.h"
#include "sys/environment.h"
#include "sys/text.h"

int main() {
  std::printf("%s %s: installs %s from %s into %s\n", Utf16ToUtf8(GetModuleFileName()).c_str(),
              GetOwnFileVersion().c_str(), Utf16ToUtf8(kDisplayName).c_str(), kPackageUrl,
              Utf16ToUtf8(GetLocalAppDataFolder() + kProductKey).c_str());
  return 0;
}
