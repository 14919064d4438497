#pragma once
#include <string>
#include <vector>

#include "engine/component_registration.h"
#include "engine/package_signature.h"
#include "net/name_server_lookup.h"
#include "sys/text.h"

// The product's names as the install steps write them. Filled from the product profile by the
// program; the engine itself knows no product.
struct ProductSettings {
  WString productKey;            // the package file's stem and the Uninstall key's name
  WString displayName;           // shortcut and Start-menu folder names
  std::string displayNameAnsi;   // code page 936, the Uninstall entry's "DisplayName"
  std::string uninstallKeyRoot;  // ends with a backslash
  std::string productVersion;
  std::string publisher;         // code page 936
  WString mainExe;
  std::string mainExeAnsi;
  WString mainExe64;             // used on a 64-bit machine when mainExe64Ansi is set
  std::string mainExe64Ansi;

  WString MainExeFor(int osBits) const;
  std::string MainExeAnsiFor(int osBits) const;
  // kUninstallKeyRoot followed by the product key, narrow.
  std::string UninstallKey() const;
};

// What one installation session fetches, writes and starts.
struct InstallSettings {
  std::string packageUrl;
  std::string packageSha256;  // 64 lower-case hex digits, or empty: not checked
  // The vendor's public keys: with any set, a package installs only with a valid signature by
  // one of them (beside the pin, when that is set too). Empty: signatures are not checked.
  std::vector<SigningKey> packageKeys;
  // One download attempt each, in order, after a first one with the system's resolver.
  std::vector<std::string> fallbackNameServers = FallbackNameServers();
  ProductSettings product;
  ComponentProfile components;
  long stallSeconds = 0;      // no byte this long: the attempt fails (0: the client's default)
  long lowSpeedSeconds = 0;   // under 1 KB/s this long: the attempt fails (0: the client's default)
  bool launchProduct = true;  // false for unattended installs: the product is not started
  // Entries are unpacked while the package arrives; false unpacks only the whole package (the
  // install benchmark compares both).
  bool unpackWhileDownloading = true;
  // Where the session notes the run folder of a run in progress, so that the next start can
  // finish or undo a run that was cut off (a per-user file). Empty: no note, no recovery.
  WString runNoteFile;
};
