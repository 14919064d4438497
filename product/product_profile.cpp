/*
 * Defines the product's text constants and picks the main program's name by system bitness. The
 * package URL comes from the build, and compilation stops without it. The header must be included
 * here: its extern declarations give these const arrays external linkage, which const objects at
 * namespace scope otherwise lack, so other files could not link to them.
 */
#include "product/product_profile.h"

#ifndef QH_PACKAGE_URL
#error "the build defines QH_PACKAGE_URL"
#endif

const char kStatAppId[] = "pdf";
const char16_t kSkinFolder[] = u"pdf";
const char16_t kMutexName[] = u"QHPdfC_MutexA";
// kDisplayNameAnsi spells the same name in other bytes, so change both together.
const char16_t kDisplayName[] = u"青禾PDF转换器";
// 青禾PDF转换器 in code page 936, byte for byte.
const char kDisplayNameAnsi[] = "\xC7\xE0\xBA\xCC" "PDF" "\xD7\xAA\xBB\xBB\xC6\xF7";
const char16_t kProductKey[] = u"QHPDFConverter";
const char16_t kRequiredSpace[] = u"73MB";
const char kPackageUrl[] = QH_PACKAGE_URL;
const char16_t kMainExe[] = u"pdfdesk.exe";
const char kMainExeAnsi[] = "pdfdesk.exe";
const char16_t kMainExe64[] = u"";
const char kMainExe64Ansi[] = "";
const char16_t kAssocToolExe[] = u"";
const char16_t kShellMenuDll[] = u"pdfshellMenu.dll";
const char16_t kShellMenuDll64[] = u"pdfshellMenu64.dll";
const char16_t kRegisterDlls[] = u"Rtf\\beconv.dll";
const char16_t kRegisterDlls64[] = u"";
const char16_t kRegisterDllsExtra[] = u"";
const char16_t kExtraExe[] = u"";
const char16_t kExtraExeArgs[] = u"";
const char kUninstallKeyRoot[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kProductVersion[] = "2024.102.1708.20";
// 上海青禾网络科技有限公司 in code page 936, byte for byte.
const char kPublisher[] =
    "\xC9\xCF\xBA\xA3\xC7\xE0\xBA\xCC\xCD\xF8\xC2\xE7\xBF\xC6\xBC\xBC\xD3\xD0\xCF\xDE\xB9\xAB\xCB\xBE";
const char16_t kWindowClassName[] = u"installPage";

const char16_t* MainExeFor(int osBits) {
  return osBits == 64 && kMainExe64Ansi[0] ? kMainExe64 : kMainExe;
}

// Tests the same string as MainExeFor, so the wide and ANSI names are chosen alike.
const char* MainExeAnsiFor(int osBits) {
  return osBits == 64 && kMainExe64Ansi[0] ? kMainExe64Ansi : kMainExeAnsi;
}
