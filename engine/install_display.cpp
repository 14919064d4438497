#include "engine/install_display.h"

#include "engine/progress_plan.h"

namespace {
constexpr char16_t kInstalling[] = u"正在安装，请不要关闭：";
}  // namespace

WString ProgressText(double percent) {
  if (percent >= 100) return kInstalling;
  return FormatString(u"%s%.0f%%", kInstalling, percent);
}

bool BarPosition::Download(int64_t total, int64_t received, double& shown) {
  double percent = 0;
  if (!ProgressPlan::Download(total, received, percent)) return false;
  shown = Step(percent);
  return true;
}

double BarPosition::Step(double percent) {
  if (percent > highest) highest = percent;
  return highest;
}

WString FailureText(InstallResult result, const WString& installDir) {
  switch (result) {
    case InstallResult::kDownloadFailed:
      return u"下载安装包失败，请检查网络连接后重试";
    case InstallResult::kPackageDamaged:
      return u"安装包已损坏，请重试";
    case InstallResult::kCannotWrite:
      return FormatString(u"无法写入安装文件夹：%s", installDir.c_str());
    case InstallResult::kFolderInUse:
      return FormatString(u"另一个安装程序正在安装到：%s，请稍后重试", installDir.c_str());
    case InstallResult::kPreviousIncomplete:
      return FormatString(u"安装失败，原有版本未能完整恢复：%s", installDir.c_str());
    case InstallResult::kSucceeded:
    case InstallResult::kSucceededWithWarnings:
    case InstallResult::kCancelled:
      break;
  }
  return WString();
}
