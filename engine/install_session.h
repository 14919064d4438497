#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/extract_package.h"
#include "engine/install_context.h"
#include "engine/install_result.h"
#include "engine/install_settings.h"
#include "engine/package_digest.h"
#include "engine/install_sink.h"
#include "sys/private_folder.h"

class HttpClient;
class InstallTransaction;
class PackageDecoder;
class PackageStream;

// One installation, without a window, from the download to the launch; it owns the run's state
// and its one outcome. The product afterwards is either the new version whole or the previous
// one whole, and the outcome says which:
//  0. The install folder is made when missing, and a run folder beside it (InstallTransaction).
//  1. The package is downloaded into a private temporary folder (the first attempt with the
//     system's name resolution, then one per fallback name server) and checked: its size, its
//     pin. A server that only ever sends a file too small to be the package has a damaged one.
//  2. It is unpacked into a staging folder beside the install folder, then swapped in by renames
//     (InstallTransaction). The entries that arrive whole are unpacked while the rest downloads
//     (PackageStream); once the package is whole and pinned, the central directory is checked
//     against them (a disagreement refuses the package) and the rest is unpacked, after a check
//     that it fits. A download that starts again from zero unpacks everything afterwards.
//  3. The Uninstall entry and main.ini are required: when one fails, the swap and the records are
//     undone and the run ends "cannot write". An undo that cannot put everything back ends the
//     run "previous version incomplete", naming the folder that keeps the backups.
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
  ~InstallSession();

  // Runs the whole installation on the calling thread. The outcome is set, then handed to the
  // sink (Finished); then the downloaded package and a committed run's backups are removed, the
  // outcome is reported as "succeed" or "error", and the result is returned.
  InstallResult Run(InstallSink& sink);

  void Cancel() { cancelled.store(true); }
  bool Cancelled() const { return cancelled.load(); }

 private:
  static bool OnTransfer(void* session, int64_t total, int64_t received, double speed);
  InstallOutcome Install();
  // Downloads and checks the package into `archive`, which `stream` follows (a plain ZIP) and
  // `decoder` decodes for `innerStream` (a framed one); a failed outcome, or kSucceeded.
  InstallOutcome Download(const WString& archive, PackageStream& stream,
                          PackageStream& innerStream, PackageDecoder& decoder);
  // With the vendor's keys set: fetches the package's signature file (the package's path
  // followed by ".minisig", its query kept; at most kMaxSignatureFileSize) into `text` before the package; a
  // failed outcome, or kSucceeded.
  InstallOutcome FetchSignature(HttpClient& client, const WString& target, std::string& text);
  static bool OnSignatureTransfer(void* session, int64_t total, int64_t received, double speed);
  // Unpacks, swaps and records; the transaction is committed when it returns kSucceeded (and is
  // undone by its owner otherwise). `stream` followed `archive`; `other` (stopped) the other form.
  InstallOutcome Replace(InstallTransaction& transaction, const WString& archive,
                         PackageStream& stream, const PackageStream& other);
  // Undoes a failed run; the outcome says whether the previous version is back whole.
  InstallOutcome Undo(InstallTransaction& transaction, const InstallOutcome& failed);
  UnchangedFile UnchangedInInstallFolder() const;
  ArchiveDigests DigestsChecked() const;
  // Shortcuts, registration, launch; how many of them failed.
  int FinishSteps();

  const InstallContext context;
  const InstallSettings settings;
  InstallSink* sink = nullptr;
  std::atomic<bool> cancelled{false};
  // Removed once the outcome is told: the download's private folder, and the committed
  // transaction with its backups and run folder.
  PrivateFolder download;
  std::unique_ptr<InstallTransaction> committed;
  // The version the vendor's signature names; empty for a package not checked by signature.
  std::string signedVersion;
};
