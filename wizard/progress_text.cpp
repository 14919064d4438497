/*
 * Turns download counts into a bar value and percentages into the progress label's text.
 */
#include "wizard/progress_text.h"

#include <algorithm>

namespace {

const char16_t kInstalling[] = u"正在安装，请不要关闭：";

}  // namespace

bool DownloadPercent(int64_t total, int64_t received, double& percent) {
  if (total == 0 || received == 0) return false;
  // 30 of 120 bytes give 12.5; 1 of 100 would give 0.5 and is raised to 2.
  percent = std::max(static_cast<double>(received) / static_cast<double>(total) * 50, 2.0);
  return true;
}

WString DownloadProgressLabel(double percent) {
  if (percent >= 100) return kInstalling;
  return FormatString(u"%s%.0f%%", kInstalling, percent);
}

WString InstallProgressLabel(int percent) {
  if (percent >= 100) return kInstalling;
  return FormatString(u"%s%d%%", kInstalling, percent);
}
