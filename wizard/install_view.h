#pragma once
#include "engine/install_result.h"

// What an installation shows on the wizard's progress page. Called on the UI thread only, and
// only while the window exists.
class InstallView {
 public:
  virtual ~InstallView() = default;
  // The bar's value and the label's percentage.
  virtual void ShowProgress(double percent) = 0;
  // The new version is in place: the finish page.
  virtual void ShowInstallFinished() = 0;
  // The run failed (the label names why) and the page offers "重试".
  virtual void ShowInstallFailure(InstallResult result) = 0;
};
