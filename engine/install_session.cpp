#include "engine/install_session.h"

#include <algorithm>
#include <thread>

#include "engine/extract_package.h"
#include "engine/file_crc.h"
#include "engine/file_folder_clash.h"
#include "engine/install_phase_hook.h"
#include "engine/install_records.h"
#include "engine/install_transaction.h"
#include "engine/installed_files.h"
#include "engine/local_headers_check.h"
#include "engine/package_decoder.h"
#include "engine/package_reader.h"
#include "engine/package_stream.h"
#include "engine/product_launch.h"
#include "engine/progress_plan.h"
#include "engine/records_backup.h"
#include "engine/shortcuts.h"
#include "engine/signed_release.h"
#include "net/http_client.h"
#include "sys/disk_space.h"
#include "sys/file_error.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"
#include "sys/private_folder.h"
#include "sys/process.h"
#include "sys/sha256.h"

namespace {

constexpr char kInstallNode[] = "install";
// What a file takes on disk beyond its data at most (its last block), and what a folder takes.
constexpr uint64_t kBlockSize = 4096;
constexpr size_t kMaxRecordSize = 64 << 20;

// The archive is there and big enough to be a package: at least the minimum size, or more than
// it where a fallback attempt decides whether to go on.
bool PackagePresent(const WString& archive, bool strictlyLarger) {
  if (!PathExists(archive)) return false;
  const uint64_t size = GetFileSize64(archive);
  if (size == kNoFileSize) return false;
  return strictlyLarger ? size > InstallSession::kMinimumPackageSize
                        : size >= InstallSession::kMinimumPackageSize;
}

// What a failed extraction means to the person installing.
InstallResult ExtractionFailure(StepError error) {
  switch (error) {
    case StepError::kNameTooLong:  // the install folder leaves no room for the name
    case StepError::kFolderNotCreated:
    case StepError::kFileNotCreated:
    case StepError::kWriteFailed:
      return InstallResult::kCannotWrite;
    default:
      return InstallResult::kPackageDamaged;
  }
}

// Removes everything inside the folder, which stays.
bool EmptyFolder(const WString& folder) {
  std::vector<FolderItem> items;
  if (!ListFolder(folder, items)) return false;
  bool empty = true;
  for (const FolderItem& item : items) empty = RemoveTree(folder + item.name) && empty;
  return empty;
}

// Empties a folder on a thread of its own (on the caller's when none can start); Wait, or the
// destructor, returns once it is done.
class FolderEmptying {
 public:
  explicit FolderEmptying(const WString& folder) {
    try {
      thread_ = std::thread([folder] { EmptyFolder(folder); });
    } catch (...) {
      EmptyFolder(folder);
    }
  }
  FolderEmptying(const FolderEmptying&) = delete;
  FolderEmptying& operator=(const FolderEmptying&) = delete;
  ~FolderEmptying() { Wait(); }
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// At most the bytes the entries still to be unpacked take, from the central directory: their
// data, and a block more for each; what was unpacked while downloading (`unpacked`, by index)
// already holds its space. False for an archive that cannot be read (extraction then says why).
bool SizeStillToUnpack(const WString& archive, const std::vector<bool>& unpacked,
                       uint64_t& bytes) {
  PackageReader reader;
  if (reader.Open(archive) != StepError::kNone) return false;
  bytes = reader.InflatedBytes() + kBlockSize * static_cast<uint64_t>(reader.EntryCount());
  PackageEntry entry;
  for (int i = 0; i < reader.EntryCount(); ++i) {
    if (static_cast<size_t>(i) >= unpacked.size() || !unpacked[i]) continue;
    if (!reader.Entry(i, entry)) return false;
    bytes -= entry.size + kBlockSize;
  }
  return true;
}

// Every folder on the way from `root` to `name` below it is a real folder, not a link.
bool ReachedWithoutLinks(const WString& root, const WString& name) {
  for (size_t cut = name.find_first_of(u"\\/"); cut != WString::npos;
       cut = name.find_first_of(u"\\/", cut + 1))
    if (cut > 0 && !IsRealFolder(root + name.substr(0, cut))) return false;
  return true;
}

// A staged file of the installation's own, made as the package's files are.
bool WriteNewFile(const WString& path, const std::string& bytes) {
  NewFile file;
  return file.Create(path, 0, 0) && file.Write(bytes.data(), bytes.size()) && file.Close();
}

std::string Megabytes(uint64_t bytes) {
  return FormatString("%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

}  // namespace

InstallSession::InstallSession(const InstallContext& context, const InstallSettings& settings)
    : context(context), settings(settings) {}

bool InstallSession::OnTransfer(void* session, int64_t total, int64_t received, double speed) {
  auto* self = static_cast<InstallSession*>(session);
  if (self->Cancelled()) return false;
  self->sink->DownloadProgress(total, received, speed);
  return true;
}

InstallSession::~InstallSession() = default;

InstallResult InstallSession::Run(InstallSink& runSink) {
  sink = &runSink;
  // Install() returns only once everything it changed is either committed or undone.
  const InstallOutcome ended = Install();
  if (!ended.reason.empty()) sink->StepDone(ended.reason);
  sink->Finished(ended);
  // Freeing the package and an old version's thousands of files takes the disk a while that
  // nobody waits for once the outcome is shown; the backups' removal began at the commit and
  // goes on while the outcome's event is sent.
  if (const char* event = OutcomeEvent(ended.result)) sink->ReportEvent(event, kInstallNode);
  download.Remove();
  if (committed) {
    std::string reason;
    if (!committed->CleanUp(reason))
      sink->StepDone("clean-up: " + reason + "; the next start tries again");
    committed.reset();
  }
  return ended.result;
}

InstallOutcome InstallSession::Install() {
  // The install folder and the run folder beside it come first: a folder that cannot be written
  // fails the run before anything is downloaded. Whatever fails later removes them again (the
  // install folder only when this run made it, or found it empty).
  auto transaction = std::make_unique<InstallTransaction>(context.installDir, settings.runNoteFile);
  std::string reason;
  if (!transaction->Begin(reason))
    return {transaction->FolderInUse() ? InstallResult::kFolderInUse : InstallResult::kCannotWrite,
            reason};
  sink->StepDone("staging folder " + Utf16ToUtf8(transaction->RunFolder()));

  // The archive goes where no other program of the user can swap it before it is unpacked.
  if (!download.Create())
    return Undo(*transaction,
                {InstallResult::kDownloadFailed, "no private folder for the download could be made"});
  const WString archive = download.Path() + settings.product.productKey + u".zip";
  // The entries that arrive whole are unpacked into staging while the rest downloads: those of a
  // plain ZIP as they are, those of a framed one once the decoder has written them to the ZIP
  // inside it, beside the download. Only one of the two streams ever finds entries to follow.
  const WString innerZip = download.Path() + settings.product.productKey + u".inner.zip";
  const FollowTarget target{transaction->StagingFolder(), context.installDir,
                            UnchangedInInstallFolder()};
  PackageStream stream(archive, target, DigestsChecked());
  PackageStream innerStream(innerZip, target, ArchiveDigests::kNone);
  PackageDecoder decoder(archive, innerZip, &innerStream.Arrival());
  InstallOutcome downloaded = Download(archive, stream, innerStream, decoder);
  stream.Stop();
  if (downloaded.result != InstallResult::kSucceeded) return Undo(*transaction, downloaded);
  InstallPhaseReached("downloaded");

  const bool framed = PackageKindOfFile(archive) == PackageKind::kFramed;
  if (framed) {
    // The follower goes on behind the decoder while it decodes what it has not reached.
    const bool decoded = decoder.Finish(reason);
    innerStream.Stop();
    if (!decoded) {
      sink->StepDone("the package's frame was refused: " + reason);
      if (decoder.WriteFailed())
        return Undo(*transaction, {InstallResult::kCannotWrite,
                                   "the package could not be decoded; nothing changed"});
      return Undo(*transaction,
                  {InstallResult::kPackageDamaged, "nothing of the package was put in place"});
    }
    sink->StepDone("package decoded: " + Megabytes(GetFileSize64(innerZip)));
  } else {
    innerStream.Stop();  // no more of a ZIP inside comes
  }

  // A run that fails is undone here, before its outcome is told; a committed one is cleaned up
  // after.
  InstallOutcome replaced = framed ? Replace(*transaction, innerZip, innerStream, stream)
                                   : Replace(*transaction, archive, stream, innerStream);
  if (replaced.result != InstallResult::kSucceeded) return Undo(*transaction, replaced);
  committed = std::move(transaction);
  // The previous version's files go while the shortcuts, registrations and launch are made.
  committed->StartCleanUp();

  const int failed = FinishSteps();
  if (failed == 0) return {InstallResult::kSucceeded, std::string()};
  return {InstallResult::kSucceededWithWarnings,
          FormatString("installed; %d shortcut(s) or registration(s) failed", failed)};
}

InstallOutcome InstallSession::Undo(InstallTransaction& transaction, const InstallOutcome& failed) {
  const bool swapped = transaction.Swapped();
  const UndoReport undo = transaction.RollBack();
  if (undo.Whole()) {
    if (!swapped) return failed;
    return {failed.result, failed.reason + "; the previous version is restored"};
  }
  for (const std::string& line : undo.Lines()) sink->StepDone(line);
  return {InstallResult::kPreviousIncomplete, failed.reason + "; " + undo.Summary()};
}

ArchiveDigests InstallSession::DigestsChecked() const {
  // Each digest is taken only where it is checked: the SHA-256 for the pin, the BLAKE2b-512 for
  // the signature. An unsigned package's SHA-256 names it in the log even without a pin; a signed
  // one's BLAKE2b-512 names it there (b2sum prints the same).
  if (settings.packageKeys.empty()) return ArchiveDigests::kSha256;
  return settings.packageSha256.empty() ? ArchiveDigests::kBlake2b : ArchiveDigests::kSha256Blake2b;
}

UnchangedFile InstallSession::UnchangedInInstallFolder() const {
  // A file the install folder already holds byte for byte, with the entry's attributes and mode,
  // stays where it is: a reinstall moves and later deletes only what changed. The swap never
  // enters a link, so a file counts only when it is reached through real folders.
  return [installDir = context.installDir](const WString& name, const EntryFile& file) {
    const WString path = installDir + name;
    return ReachedWithoutLinks(installDir, name) && FileHasContent(path, file.size, file.crc) &&
           (!file.modeKnown || FileModeMatches(path, file.attributes, file.unixMode));
  };
}

InstallOutcome InstallSession::Download(const WString& archive, PackageStream& stream,
                                        PackageStream& innerStream, PackageDecoder& decoder) {
  // One client serves every attempt and lives as long as the run.
  HttpClient client;
  if (settings.stallSeconds > 0) client.SetStallSeconds(settings.stallSeconds);
  if (settings.lowSpeedSeconds > 0) client.SetLowSpeedSeconds(settings.lowSpeedSeconds);
  // A package without a signature that may pass is not worth downloading.
  std::string signature;
  if (!settings.packageKeys.empty()) {
    const InstallOutcome fetched = FetchSignature(client, archive + u".minisig", signature);
    if (fetched.result != InstallResult::kSucceeded) return fetched;
    std::string reason;
    if (!CheckSignatureFile(signature, settings.packageKeys, Utf16ToUtf8(settings.product.productKey),
                            InstalledSignedVersion(settings.product.UninstallKey()), reason))
      return {InstallResult::kPackageDamaged, "signature refused: " + reason};
  }
  if (settings.unpackWhileDownloading) {
    client.SetBlockWritten([&](int64_t size, bool fromZero) {
      stream.BlockWritten(size, fromZero);
      decoder.BlockWritten(size, fromZero);
    });
    stream.Start();
    innerStream.Start();
  }
  const char* url = settings.packageUrl.c_str();
  bool lastStored = false;
  int attempts = 0;
  // Each attempt leaves no file at the archive path when it fails (the client keeps an
  // interrupted transfer aside and continues it in the next attempt); the file decides.
  auto attempt = [&](int index, const std::string& nameServers) {
    sink->DownloadAttempt(index, nameServers);
    stream.AttemptStarting();
    decoder.AttemptStarting();
    client.DownloadFile(this, &OnTransfer, url, nameServers, archive);
    sink->DownloadFinished(index, nameServers, client.LastDownload());
    lastStored = client.LastDownload().stored;
    ++attempts;
  };
  attempt(0, std::string());
  if (!PackagePresent(archive, false)) {
    const std::vector<std::string>& servers = settings.fallbackNameServers;
    for (size_t i = 0; i < servers.size() && !Cancelled(); ++i) {
      attempt(static_cast<int>(i) + 1, servers[i]);
      if (PackagePresent(archive, true)) break;
    }
  }
  if (Cancelled()) return {InstallResult::kCancelled, std::string()};
  if (!PackagePresent(archive, false)) {
    // A server that answers every attempt with a file too small to be the package has a
    // damaged package, not a broken connection.
    if (lastStored) return {InstallResult::kPackageDamaged, "package too small"};
    return {InstallResult::kDownloadFailed,
            FormatString("no package after %d download attempts", attempts)};
  }
  // The stream hashed the package as it arrived; without it, the whole file is read now.
  stream.Stop();
  const ArchiveDigests digests = DigestsChecked();
  std::string sha256;
  if (TakesSha256(digests)) {
    sha256 = stream.Digest();
    if (sha256.empty()) sha256 = Sha256OfFile(archive);
  }
  std::array<unsigned char, 64> prehash{};
  const bool prehashed =
      TakesBlake2b(digests) && (stream.Prehash(prehash) || PrehashOfFile(archive, prehash));
  sink->PackageReceived(GetFileSize64(archive),
                        prehashed        ? "BLAKE2b-512 " + LowerHex(prehash.data(), prehash.size())
                        : !sha256.empty() ? "SHA-256 " + sha256
                                          : std::string("no digest: the file could not be read"));
  if (!settings.packageSha256.empty() && sha256 != settings.packageSha256)
    return {InstallResult::kPackageDamaged, "the package is not the pinned one"};
  if (settings.packageKeys.empty()) return {InstallResult::kSucceeded, std::string()};

  // Trust: the vendor's signature over this package, for this product, no older than what is
  // installed. Nothing of the package is in place before this holds.
  if (!prehashed)
    return {InstallResult::kPackageDamaged, "the package could not be read to check its signature"};
  SignedRelease release;
  std::string reason;
  if (!CheckSignedRelease(signature, settings.packageKeys, prehash,
                          Utf16ToUtf8(settings.product.productKey),
                          InstalledSignedVersion(settings.product.UninstallKey()), release, reason))
    return {InstallResult::kPackageDamaged, "signature refused: " + reason};
  sink->StepDone("signature: valid, " + release.product + " version " + release.version);
  signedVersion = release.version;
  return {InstallResult::kSucceeded, std::string()};
}

bool InstallSession::OnSignatureTransfer(void* session, int64_t total, int64_t received, double) {
  auto* self = static_cast<InstallSession*>(session);
  if (self->Cancelled()) return false;
  // A signature file is a few hundred bytes: anything larger is not one, and is not read on.
  return total <= static_cast<int64_t>(kMaxSignatureFileSize) &&
         received <= static_cast<int64_t>(kMaxSignatureFileSize);
}

InstallOutcome InstallSession::FetchSignature(HttpClient& client, const WString& target,
                                              std::string& text) {
  // Beside the package: its path followed by ".minisig", its query (a download token) kept.
  std::string url = settings.packageUrl;
  url.insert(std::min(url.find_first_of("?#"), url.size()), ".minisig");
  bool stored = false;
  long status = 0;
  auto attempt = [&](const std::string& nameServers) {
    stored = client.DownloadFile(this, &OnSignatureTransfer, url.c_str(), nameServers, target);
    status = client.LastDownload().status;
    sink->StepDone(FormatString("signature download%s%s: %s", nameServers.empty() ? "" : " via ",
                                nameServers.c_str(),
                                stored ? "complete"
                                       : (client.LastDownload().errorText.empty()
                                              ? FormatString("HTTP %ld", status)
                                              : client.LastDownload().errorText)
                                             .c_str()));
  };
  attempt(std::string());
  // Only when no server answered: an answer, even a refusal, is the server's word.
  for (size_t i = 0; !stored && status == 0 && i < settings.fallbackNameServers.size() && !Cancelled();
       ++i)
    attempt(settings.fallbackNameServers[i]);
  if (Cancelled()) return {InstallResult::kCancelled, std::string()};
  if (!stored) {
    // No answer, or a server failing for now, is a download that failed; any other answer says
    // the package has no signature there.
    if (status == 0)
      return {InstallResult::kDownloadFailed,
              "the package's signature could not be downloaded: " + client.LastDownload().errorText};
    if (status >= 500)
      return {InstallResult::kDownloadFailed,
              FormatString("the package's signature could not be downloaded (HTTP %ld)", status)};
    return {InstallResult::kPackageDamaged,
            FormatString("signature refused: the package's signature file is missing or too large (HTTP %ld)", status)};
  }
  const bool read = ReadSmallFile(target, text, kMaxSignatureFileSize);
  DeleteFilePath(target);
  if (!read) return {InstallResult::kPackageDamaged, "signature refused: the signature file is too large"};
  return {InstallResult::kSucceeded, std::string()};
}

InstallOutcome InstallSession::Replace(InstallTransaction& transaction, const WString& archive,
                                       PackageStream& stream, const PackageStream& other) {
  std::string reason;
  // What was unpacked while the package arrived counts only if the central directory agrees with
  // it; a stream that was discarded leaves the classic way: everything unpacked now.
  // The headers are held to the directory as far as the stream could ever follow them, so that
  // the verdict is the same however far it got.
  std::vector<bool> unpacked;
  PackageStream::Verdict verdict = stream.Check(unpacked, reason);
  // Both streams unpack into the one staging folder: what the other one unpacked came from an
  // attempt that brought the package in its other form, not from this package.
  const bool otherUnpacked = other.UnpackedCount() > 0;
  if (verdict == PackageStream::Verdict::kAgrees && otherUnpacked)
    verdict = PackageStream::Verdict::kDiscarded;
  if (verdict != PackageStream::Verdict::kDisagrees && !LocalHeadersAgree(archive, reason))
    verdict = PackageStream::Verdict::kDisagrees;
  // Unpacked in any order, one of the two would remove the other, and the record would list it.
  if (verdict != PackageStream::Verdict::kDisagrees && FileMeetsFolder(archive, reason)) {
    sink->StepDone("the package was refused: " + reason);
    return {InstallResult::kPackageDamaged, "nothing of the package was put in place"};
  }
  switch (verdict) {
    case PackageStream::Verdict::kAgrees:
      sink->StepDone(FormatString("unpacked while downloading: %d entries, %d left in place",
                                  stream.UnpackedCount(), stream.LeftInPlaceCount()));
      break;
    case PackageStream::Verdict::kDisagrees:
      sink->StepDone("the package's directory disagrees with its entries: " + reason);
      return {InstallResult::kPackageDamaged, "nothing of the package was put in place"};
    case PackageStream::Verdict::kDiscarded:
      if (stream.UnpackedCount() + stream.LeftInPlaceCount() > 0 || otherUnpacked)
        sink->StepDone("unpacking while downloading discarded");
      if (!EmptyFolder(transaction.StagingFolder()))
        return {InstallResult::kCannotWrite, "the staging folder could not be emptied; nothing changed"};
      unpacked.clear();
      break;
  }
  reason.clear();
  // Checked before unpacking; the write errors remain the real guard.
  uint64_t needed = 0, available = 0;
  if (SizeStillToUnpack(archive, unpacked, needed) &&
      GetFreeDiskSpace(transaction.StagingFolder(), available) && available < needed)
    return {InstallResult::kCannotWrite, "not enough free space: the package needs " +
                                             Megabytes(needed) + ", " + Megabytes(available) +
                                             " free"};

  ExtractOptions extract;
  extract.staging = transaction.StagingFolder();
  extract.finalFolder = context.installDir;
  extract.progress = [this](int finished, int total) {
    sink->Progress(ProgressPlan::Unpacking(finished, total));
    if (finished == 0) InstallPhaseReached("unpacking");
  };
  extract.entryFailed = [this](const WString& entry, StepError why) {
    sink->StepDone("entry " + Utf16ToUtf8(entry) + ": " + StepErrorText(why));
  };
  extract.unchanged = UnchangedInInstallFolder();
  extract.unpacked = std::move(unpacked);
  const StepResult extraction = ExtractPackage(archive, extract);
  sink->StepDone(extraction.Ok()
                     ? FormatString("extraction: complete, %d entries", extraction.items)
                     : FormatString("extraction failed: %s, %d of %d entries failed",
                                    StepErrorText(extraction.error), extraction.failures,
                                    extraction.items));
  if (!extraction.Ok())
    return {ExtractionFailure(extraction.error), "nothing of the package was put in place"};
  if (Cancelled()) return {InstallResult::kCancelled, "cancelled; the install folder is unchanged"};

  // The record of what this package places goes in with it; what the previous version's record
  // lists and this package does not hold goes out. Without a record nothing is removed.
  std::vector<WString> placed, recorded, leftovers;
  std::string recordText;
  if (!PackagePlacedNames(archive, placed) ||
      !WriteNewFile(transaction.StagingFolder() + kInstalledFilesName, SerialiseInstalledFiles(placed)))
    return {InstallResult::kCannotWrite, "the record of the installed files could not be written"};
  const WString recordPath = context.installDir + kInstalledFilesName;
  if (ReadSmallFile(recordPath, recordText, kMaxRecordSize) &&
      ParseInstalledFiles(recordText, recorded))
    leftovers = LeftoverNames(context.installDir, recorded, placed);
  else if (PathExists(recordPath))
    sink->StepDone("the record of the installed files cannot be read: nothing is removed");
  // Nothing reads the package from here on. Deleted now, the download's pages are dropped before
  // they are written: the flush before the commit would otherwise write the whole package to the
  // disk for the clean-up to delete. Dropping them takes a while, beside the swap and the
  // records; the flush waits for it. What cannot go now goes with the private folder.
  FolderEmptying downloadGoing(download.Path());

  if (!transaction.Swap(reason, leftovers))
    return {InstallResult::kCannotWrite, reason};
  sink->StepDone(FormatString("files moved into place; %d of the previous version's removed",
                              transaction.RemovedCount()));

  const ProductSettings& product = settings.product;
  if (!transaction.SaveRecords(RecordsBackup::Take(product.UninstallKey(),
                                                   context.installDir + u"main.ini")))
    return {InstallResult::kCannotWrite, "the journal could not be written"};
  const StepLog log = [this](const std::string& line) { sink->StepDone(line); };
  const bool entry = WriteUninstallEntry(context, product, log, signedVersion);
  InstallPhaseReached("records");
  const bool record = entry && WriteInstallRecord(context, log);
  if (!entry || !record)
    return {InstallResult::kCannotWrite,
            std::string(entry ? "main.ini" : "the Uninstall entry") + " could not be written"};
  if (Cancelled()) return {InstallResult::kCancelled, "cancelled"};
  downloadGoing.Wait();
  if (!transaction.Commit())
    return {InstallResult::kCannotWrite,
            "the new version could not be written to the disk: " + LastFileError().Text()};
  sink->StepDone("committed: the new version is in place");
  return {InstallResult::kSucceeded, std::string()};
}

int InstallSession::FinishSteps() {
  sink->Progress(ProgressPlan::kShortcuts);
  const StepLog log = [this](const std::string& line) { sink->StepDone(line); };
  int failed = CreateShortcuts(context, settings.product, log);
  failed += RegisterComponents(context, settings.components, log);
  sink->Progress(ProgressPlan::kLaunch);

  const WString program = context.installDir + settings.product.MainExeFor(context.osBits);
  if (settings.launchProduct && !Cancelled()) {
    LaunchProduct(program, context.installDir, log);
  } else {
    sink->StepDone("not started: " + Utf16ToUtf8(program));
  }
  return failed;
}
