#pragma once
#include <string>

#include "engine/install_context.h"
#include "sys/text.h"

// The installer's identity as statistics and the install record see it, taken from the
// executable's own file name ("PDF_1001_bd7.exe": channel position 1001, bdvid bd7).
struct SetupIdentity {
  std::string setupName;    // file name without its last extension, code page 936, as written
  std::string fileVersion;  // "a.b.c.d" of the executable's own version
  std::string appId;
  std::string channelPos;   // second "_" field of the lower-cased name, or "empty"
  std::string appVersion;
  std::string osVersion;
  std::string bdvid;        // third "_" field of the lower-cased name, or "empty"
};

// The file name cut before its last "."; a name without "." stays whole.
WString SetupNameOf(const WString& fileName);

// The name fields of the identity (setupName, channelPos, bdvid) from the file name.
void FillNameFields(const WString& fileName, SetupIdentity& identity);

// This installer's identity: the name fields of its own file name, its own version as file and
// product version, the system's name and the product's statistics id.
SetupIdentity OwnSetupIdentity();

// What the install steps need to know, from the identity and the run's own values.
InstallContext MakeInstallContext(const SetupIdentity& identity, const std::string& deviceId,
                                  int osBits, const WString& installDir);
