#pragma once
#include <cstdint>

#include "sys/text.h"

// What the progress page shows: the bar's value during the download and the label's texts.

// The bar's value for a download that has `received` of `total` bytes: received / total * 50 in
// double precision, at least 2. False when either count is 0: the page stays as it is.
bool DownloadPercent(int64_t total, int64_t received, double& percent);

// "正在安装，请不要关闭：N%" below 100 (N with no decimals), the text without a figure from 100 on.
WString DownloadProgressLabel(double percent);
WString InstallProgressLabel(int percent);
