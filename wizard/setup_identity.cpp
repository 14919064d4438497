#include "wizard/setup_identity.h"

WString SetupNameOf(const WString& fileName) {
  size_t dot = fileName.rfind(u'.');
  return dot == WString::npos ? fileName : fileName.substr(0, dot);
}

void FillNameFields(const WString& fileName, SetupIdentity& identity) {
  WString name = SetupNameOf(fileName);
  identity.setupName = WideToAnsi(name);
  identity.channelPos = WideToAnsi(InstallerNameField(name, 2));
  identity.bdvid = WideToAnsi(InstallerNameField(name, 3));
}
