#include "product/product_profile.h"

#ifndef QH_PACKAGE_URL
#error "the build defines QH_PACKAGE_URL"
#endif

// The rest of the profile is generated from the product file (product_constants.cpp).
const char kPackageUrl[] = QH_PACKAGE_URL;
const char kUninstallKeyRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

const char16_t* MainExeFor(int osBits) {
  return osBits == 64 && kMainExe64Ansi[0] ? kMainExe64 : kMainExe;
}

// Tests the same string as MainExeFor, so the wide and ANSI names are chosen alike.
const char* MainExeAnsiFor(int osBits) {
  return osBits == 64 && kMainExe64Ansi[0] ? kMainExe64Ansi : kMainExeAnsi;
}
