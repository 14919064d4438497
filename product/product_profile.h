#pragma once
// The product this installer is built for: every product word of the program lives here.
// Read-only constants, initialised before any code runs, readable from any thread. All but the
// package address and the Uninstall root are generated from the product file of the build
// (QH_PRODUCT_FILE, by default product/product.toml; scripts/product-profile).
// Encodings: char16_t* is UTF-16; char* is ASCII unless marked CP936 (code page 936 bytes).

// A registry value that names a folder of the installed product: the install folder followed by
// `folder` (both CP936).
struct SdkPathValue {
  const char* name;
  const char* folder;
};

extern const char kStatAppId[];
extern const char16_t kSkinFolder[];
extern const char16_t kMutexName[];
extern const char16_t kDisplayName[];
extern const char kDisplayNameAnsi[];  // CP936
extern const char16_t kProductKey[];
extern const char16_t kRequiredSpace[];
extern const char kPackageUrl[];
extern const char16_t kMainExe[];
extern const char kMainExeAnsi[];
extern const char16_t kMainExe64[];
extern const char kMainExe64Ansi[];
extern const char16_t kAssocToolExe[];
extern const char16_t kShellMenuDll[];
extern const char16_t kShellMenuDll64[];
extern const char16_t kRegisterDlls[];
extern const char16_t kRegisterDlls64[];
extern const char16_t kRegisterDllsExtra[];
extern const char16_t kExtraExe[];
extern const char16_t kExtraExeArgs[];
extern const char kUninstallKeyRoot[];
extern const char kProductVersion[];
extern const char kPublisher[];  // CP936
extern const char16_t kWindowClassName[];
// The key under HKEY_LOCAL_MACHINE (32-bit view) of a bundled component's folder values, CP936;
// empty when the product has none. The values end at the entry whose name is null.
extern const char kSdkRegistryKey[];
extern const SdkPathValue kSdkPathValues[];

// The 64-bit names apply on a 64-bit machine when kMainExe64Ansi is set; otherwise the 32-bit ones.
const char16_t* MainExeFor(int osBits);
const char* MainExeAnsiFor(int osBits);
