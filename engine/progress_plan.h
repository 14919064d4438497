#pragma once
#include <cstdint>

// Where each part of a run sits on the progress bar, in percent: the download from 2 to 50,
// unpacking from 50 to below 95, then 96 while the shortcuts and registrations are made and 97
// before the product starts. Every value meant for the bar comes from here; BarPosition
// (engine/install_display.h) keeps what it shows from going back when a transfer starts again.
class ProgressPlan {
 public:
  static constexpr double kDownloadFirst = 2;
  static constexpr double kDownloadEnd = 50;
  static constexpr int kUnpackFirst = 50;
  static constexpr int kUnpackEnd = 95;  // never reached: the last entry shows below it
  static constexpr int kShortcuts = 96;
  static constexpr int kLaunch = 97;

  // The download with `received` of `total` bytes: received / total over the band, at least its
  // first value. False when either is 0 (a server that sends no length): the bar stays as it is.
  static bool Download(int64_t total, int64_t received, double& percent);
  // Unpacking once `finished` of `total` entries are done (0 <= finished < total): a whole
  // percentage.
  static int Unpacking(int finished, int total);
};
