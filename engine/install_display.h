#pragma once
#include <cstdint>

#include "engine/install_result.h"
#include "sys/text.h"

// What the progress page shows, in one place: the label's texts and the bar's position.

// "正在安装，请不要关闭：N%" with the percentage rounded to a whole number below 100, and the
// text without a number from 100 on.
WString ProgressText(double percent);

// The bar over one run, fed with every value the progress plan (engine/progress_plan.h) gives
// it: the download's, then unpacking's and the last steps'. What it shows never goes back: a
// transfer that starts again from zero (a server that ignored the range after a drop) holds the
// bar where it was until it passes that point again. Used from one thread at a time.
class BarPosition {
 public:
  // The value to show for the transfer's figures (ProgressPlan::Download); false when they say
  // nothing (no length).
  bool Download(int64_t total, int64_t received, double& shown);
  // The value to show for a step's percentage.
  double Step(double percent);

 private:
  double highest = 0;
};

// The progress label after a failed run, in plain Chinese; the install folder is named when it
// could not be written. Empty text for a run that succeeded or was cancelled.
WString FailureText(InstallResult result, const WString& installDir);
