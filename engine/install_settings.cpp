/*
 * Both main-program lookups test the narrow 64-bit name, so the wide and narrow answers switch to
 * the 64-bit program together.
 */
#include "engine/install_settings.h"

WString ProductSettings::MainExeFor(int osBits) const {
  return osBits == 64 && !mainExe64Ansi.empty() ? mainExe64 : mainExe;
}

std::string ProductSettings::MainExeAnsiFor(int osBits) const {
  return osBits == 64 && !mainExe64Ansi.empty() ? mainExe64Ansi : mainExeAnsi;
}

std::string ProductSettings::UninstallKey() const {
  return uninstallKeyRoot + WideToAnsi(productKey);
}
