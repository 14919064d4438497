#pragma once
#include <cstdint>

#include "engine/install_result.h"
#include "sys/text.h"

// What the progress page shows, in one place: the label's texts and the bar's download values.

// "正在安装，请不要关闭：N%" with the percentage rounded to a whole number below 100, and the
// text without a number from 100 on.
WString ProgressText(double percent);

// The bar's value for a download that has `received` of `total` bytes: received / total × 50,
// at least 2. False when either is 0 (a server that sends no length): the bar stays as it is.
bool DownloadBarValue(int64_t total, int64_t received, double& percent);

// The progress label after a failed run, in plain Chinese; the install folder is named when it
// could not be written. Empty text for a run that succeeded or was cancelled.
WString FailureText(InstallResult result, const WString& installDir);
