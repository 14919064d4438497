#pragma once
#include <string>

#include "sys/text.h"

// What the install steps need to know about this installation. The wizard fills it on the UI
// thread before the worker starts; the steps only read it.
struct InstallContext {
  WString installDir;  // absolute, ending with a separator; installed paths are installDir + name
  int osBits = 32;     // 64 or 32
  // Identity texts of the install record, narrow (code page 936).
  std::string setupName;
  std::string fileVersion;
  std::string bdvid;
  std::string deviceId;
  std::string channelPos;
  std::string osVersion;
  std::string appVersion;
  std::string appId;
};
