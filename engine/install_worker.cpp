#include "engine/install_worker.h"

#include "app/product_profile.h"
#include "engine/extract_package.h"
#include "engine/install_records.h"
#include "engine/package_settings.h"
#include "engine/shortcuts.h"
#include "sys/file_system.h"
#include "sys/private_folder.h"
#include "sys/process.h"
#include "sys/sha256.h"

namespace {

constexpr char kInstallNode[] = "install";

// The archive is there and big enough to be a package: at least the minimum size, or more than
// it where a fallback attempt decides whether to go on.
bool PackagePresent(const WString& archive, bool strictlyLarger) {
  if (!PathExists(archive)) return false;
  const uint64_t size = GetFileSize64(archive);
  if (size == kNoFileSize) return false;
  return strictlyLarger ? size > InstallWorker::kMinimumPackageSize
                        : size >= InstallWorker::kMinimumPackageSize;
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

}  // namespace

// Each position is one attempt; the repeated address is meant.
const char* const InstallWorker::kFallbackDnsServers[kFallbackAttempts] = {
    "8.8.8.8",      "114.114.114.114", "101.198.198.198", "223.5.5.5",  "180.76.76.76",
    "101.226.4.6",  "123.125.81.6",    "101.226.4.6",     "101.226.4.6"};

InstallSettings InstallSettings::FromBuild() {
  return InstallSettings{kPackageUrl, kPackageSha256, ComponentProfile::FromProductProfile(),
                         HttpClient::kDefaultStallSeconds};
}

InstallWorker::InstallWorker(const InstallContext& context, const InstallSettings& settings)
    : context(context), settings(settings) {}

bool InstallWorker::OnTransfer(void* worker, int64_t total, int64_t received, double speed) {
  auto* self = static_cast<InstallWorker*>(worker);
  if (self->Cancelled()) return false;
  self->sink->DownloadProgress(total, received, speed);
  return true;
}

InstallResult InstallWorker::Fail(InstallResult result) {
  sink->ShowFailure(result);
  sink->ReportEvent("error", kInstallNode);
  return result;
}

InstallResult InstallWorker::Run(InstallSink& runSink) {
  sink = &runSink;
  // One client serves every attempt and lives as long as the run.
  HttpClient client;
  client.SetStallSeconds(settings.stallSeconds);
  // The archive goes where no other program of the user can swap it before it is unpacked.
  PrivateFolder temp;
  if (!temp.Create()) return Fail(InstallResult::kDownloadFailed);
  const WString archive = temp.Path() + kProductKey + u".zip";
  const char* url = settings.packageUrl.c_str();

  // Each attempt leaves no file at the archive path when it fails (the client keeps an
  // interrupted transfer aside and continues it in the next attempt); the file decides.
  auto attempt = [&](int index, const std::string& nameServers) {
    sink->DownloadAttempt(index, nameServers);
    client.DownloadFile(this, &OnTransfer, url, nameServers, archive);
    sink->DownloadFinished(index, nameServers, client.LastDownload());
  };
  attempt(0, std::string());
  if (!PackagePresent(archive, false)) {
    for (int i = 0; i < kFallbackAttempts && !Cancelled(); ++i) {
      attempt(i + 1, kFallbackDnsServers[i]);
      if (PackagePresent(archive, true)) break;
    }
  }
  if (Cancelled()) return InstallResult::kCancelled;
  if (!PackagePresent(archive, false)) return Fail(InstallResult::kDownloadFailed);
  const std::string digest = Sha256OfFile(archive);
  sink->PackageReceived(GetFileSize64(archive), digest);
  if (!settings.packageSha256.empty() && digest != settings.packageSha256)
    return Fail(InstallResult::kPackageDamaged);

  const StepResult extraction = ExtractPackageWithReason(
      archive, context.installDir, temp.Path(), [this](int percent) { sink->Progress(percent); },
      [this](const WString& entry, StepError why) {
        sink->StepDone("entry " + Utf16ToUtf8(entry) + ": " + StepErrorText(why));
      });
  DeleteFilePath(archive);
  sink->StepDone(extraction.Ok()
                     ? FormatString("extraction: complete, %d entries", extraction.items)
                     : FormatString("extraction failed: %s, %d of %d entries failed",
                                    StepErrorText(extraction.error), extraction.failures,
                                    extraction.items));
  if (Cancelled()) return InstallResult::kCancelled;
  if (!extraction.Ok()) return Fail(ExtractionFailure(extraction.error));

  const StepLog log = [this](const std::string& line) { sink->StepDone(line); };
  WriteUninstallEntry(context, log);
  WriteInstallRecord(context, log);
  sink->Progress(96);
  if (Cancelled()) return InstallResult::kCancelled;

  CreateShortcuts(context, log);
  RegisterComponents(context, settings.components, log);
  sink->Progress(97);
  if (Cancelled()) return InstallResult::kCancelled;

  const WString program = context.installDir + MainExeFor(context.osBits);
  if (settings.launchProduct) {
    const bool started = LaunchAsDesktopUser(program, context.installDir);
    sink->StepDone((started ? "started " : "could not start ") + Utf16ToUtf8(program));
  } else {
    sink->StepDone("not started: " + Utf16ToUtf8(program));
  }
  sink->ShowFinishPage();
  sink->ReportEvent("succeed", kInstallNode);
  return InstallResult::kSucceeded;
}
