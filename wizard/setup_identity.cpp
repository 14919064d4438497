/*
 * Derives the installer's identity from its file name, version and system, then copies it with the
 * run's own values into the context an install run uses. OwnSetupIdentity fills the name fields
 * first through FillNameFields.
 */
#include "wizard/setup_identity.h"

#include "product/product_profile.h"
#include "sys/environment.h"

WString SetupNameOf(const WString& fileName) {
  size_t dot = fileName.rfind(u'.');
  // Only the last extension goes: a.b.exe gives a.b, and .exe gives an empty name.
  return dot == WString::npos ? fileName : fileName.substr(0, dot);
}

void FillNameFields(const WString& fileName, SetupIdentity& identity) {
  WString name = SetupNameOf(fileName);
  identity.setupName = WideToAnsi(name);
  identity.channelPos = WideToAnsi(InstallerNameField(name, 2));
  identity.bdvid = WideToAnsi(InstallerNameField(name, 3));
}

SetupIdentity OwnSetupIdentity() {
  SetupIdentity identity;
  FillNameFields(GetModuleFileName(), identity);
  identity.osVersion = GetOsName();
  identity.fileVersion = GetOwnFileVersion();
  // Copied from the line above, so fileVersion must be set first.
  identity.appVersion = identity.fileVersion;
  identity.appId = kStatAppId;
  return identity;
}

InstallContext MakeInstallContext(const SetupIdentity& identity, const std::string& deviceId,
                                  int osBits, const WString& installDir) {
  InstallContext context;
  context.installDir = installDir;
  context.osBits = osBits;
  context.setupName = identity.setupName;
  context.fileVersion = identity.fileVersion;
  context.bdvid = identity.bdvid;
  context.deviceId = deviceId;
  context.channelPos = identity.channelPos;
  context.osVersion = identity.osVersion;
  context.appVersion = identity.appVersion;
  context.appId = identity.appId;
  return context;
}
