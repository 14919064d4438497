#pragma once
#include <atomic>
#include <cstdint>

#include "engine/install_context.h"
#include "engine/install_result.h"
#include "engine/install_settings.h"
#include "engine/install_sink.h"

class InstallTransaction;

// One installation, without a window, from the download to the launch; it owns the run's state
// and its one outcome. The product afterwards is either the new version whole or the previous
// one whole, and the outcome says which:
//  0. The install folder is made when missing, and a run folder beside it (InstallTransaction).
//  1. The package is downloaded into a private temporary folder (the first attempt with the
//     system's name resolution, then one per fallback name server) and checked: its size, its
//     pin. A server that only ever sends a file too small to be the package has a damaged one.
//  2. It is unpacked whole into a staging folder beside the install folder (after a check that
//     it fits), then swapped in by renames (InstallTransaction).
//  3. The Uninstall entry and main.ini are required: when one fails, the swap and the records are
//     undone and the run ends "cannot write".
//  4. Committed. Shortcuts and registrations are not worth undoing: each failure is logged and
//     the run ends "installed with warnings". The product is started (unless unattended).
// A cancel before the commit undoes everything; after it, only the launch is skipped.
//
// The session owns copies of its inputs. One run per session (a retry makes a new one), on one
// thread; Cancel may come from any other.
class InstallSession {
 public:
  static constexpr uint64_t kMinimumPackageSize = 512;

  InstallSession(const InstallContext& context, const InstallSettings& settings);

  // Runs the whole installation on the calling thread. The outcome is set, then handed to the
  // sink (Finished), then reported as "succeed" or "error"; the result is returned.
  InstallResult Run(InstallSink& sink);

  void Cancel() { cancelled.store(true); }
  bool Cancelled() const { return cancelled.load(); }

 private:
  static bool OnTransfer(void* session, int64_t total, int64_t received, double speed);
  InstallOutcome Install();
  // Downloads and checks the package into `archive`; a failed outcome, or kSucceeded.
  InstallOutcome Download(const WString& archive);
  // Unpacks, swaps and records; the transaction is committed when it returns kSucceeded (and is
  // undone by its owner otherwise).
  InstallOutcome Replace(InstallTransaction& transaction, const WString& archive,
                         const WString& tempFolder);
  // Shortcuts, registration, launch; how many of them failed.
  int FinishSteps();

  const InstallContext context;
  const InstallSettings settings;
  InstallSink* sink = nullptr;
  std::atomic<bool> cancelled{false};
};
