#pragma once
// The product this installer is built for: every product word of the program lives here.
// Read-only constants, initialised before any code runs, readable from any thread.
// Encodings: char16_t* is UTF-16; char* is ASCII unless marked CP936 (code page 936 bytes).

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

// The 64-bit names apply on a 64-bit machine when kMainExe64Ansi is set; otherwise the 32-bit ones.
const char16_t* MainExeFor(int osBits);
const char* MainExeAnsiFor(int osBits);
