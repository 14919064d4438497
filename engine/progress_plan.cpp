/*
 * Scales byte and entry counts linearly onto their bands of the bar.
 */
#include "engine/progress_plan.h"

bool ProgressPlan::Download(int64_t total, int64_t received, double& percent) {
  if (total == 0 || received == 0) return false;
  // 30 of 100 bytes give 15; 1 of 100 gives 0.5, raised to 2.
  percent = static_cast<double>(received) / static_cast<double>(total) * kDownloadEnd;
  if (percent < kDownloadFirst) percent = kDownloadFirst;
  return true;
}

int ProgressPlan::Unpacking(int finished, int total) {
  // 1 of 4 entries: 0.25 * 45 + 50 = 61.25, cut to 61.
  return static_cast<int>(static_cast<double>(finished) / total * (kUnpackEnd - kUnpackFirst) +
                          kUnpackFirst);
}
