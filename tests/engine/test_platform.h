#pragma once
#include <filesystem>
#include <string>

#include "sys/text.h"

// What the engine tests need from the system beyond the faces under test: programs held running,
// files held open, shortcuts read back, a desktop shell for the launch. One file per platform.

// Name suffix of programs ("", ".exe").
WString ProgramSuffix();

// The recorder test program (next to the test program): run with "sleep" it waits a minute;
// otherwise it writes records/<pid>.txt next to itself: "cmd=" its command line, "arg=" each
// argument, "cwd=" its working folder, "user=" its user.
WString RecorderProgram();

// A copy of the recorder started at `path` with "sleep", so the file is a running program; with
// `workingFolder`, in that folder as its current folder (which Windows then cannot rename).
class RunningProgram {
 public:
  bool Start(const WString& path, const WString& workingFolder = WString());
  void Stop();
  ~RunningProgram() { Stop(); }

 private:
  intptr_t handle_ = 0;
};

// A file held open for writing without any sharing. Linux has no such lock: Hold fails there.
class HeldFile {
 public:
  bool Hold(const WString& path);
  void Release();
  ~HeldFile() { Release(); }

 private:
  intptr_t handle_ = -1;
};

// A file that can be neither renamed nor replaced while held: Windows, open without any sharing;
// Linux, bound onto itself as a mount point (root only), which a folder holding it carries along
// when it moves. Hold fails where it cannot be done.
class PinnedFile {
 public:
  bool Hold(const WString& path);
  void Release();
  ~PinnedFile() { Release(); }

 private:
  WString path_;
  intptr_t handle_ = -1;
};

// A small file system mounted at an existing empty folder for the test's lifetime (Linux as
// root: tmpfs), unmounted wherever a folder that holds it has moved it. Mount fails where the
// platform or the user cannot do it.
class SmallVolume {
 public:
  bool Mount(const WString& folder, int megabytes);
  void Unmount();
  ~SmallVolume();

 private:
  std::string folder_;
  long id_ = -1;
};

// A folder bound onto itself (Linux as root): the same files, on a mount of their own of the same
// file system, as a bind mount of someone's data is; released wherever a folder that holds it has
// moved it. Bind fails where it cannot be done (Windows).
class BoundFolder {
 public:
  bool Bind(const WString& folder);
  void Release();
  ~BoundFolder() { Release(); }

 private:
  std::string folder_;
  long id_ = -1;
};

// Makes `link` a symbolic link to `target` (a folder link when `folder`); false where the system
// makes none (Wine 8 only pretends to).
bool MakeSymbolicLink(const WString& target, const WString& link, bool folder);

// The file a shortcut request for `linkPath` (".lnk") really writes.
WString ShortcutFile(const WString& linkPath);

// Points the per-user stores (registry, home, XDG folders) at `folder` where the platform reads
// them from the environment (Linux); Windows tests already run in a Wine prefix of their own.
void IsolateUserFolders(const WString& folder);

// Makes sure there is a desktop shell to take the user's token from: on Windows a window of this
// process becomes the shell's window when none exists (Wine starts none of its own).
bool ProvideDesktopShell();

// Points the user's temporary folder (TMPDIR; TMP and TEMP on Windows) at `folder` and returns
// the previous setting; empty text removes the setting.
WString SetTemporaryRoot(const WString& folder);

// One test's user folders (IsolateUserFolders) and temporary folder ("tmp" inside, made here)
// in `scratch` (ending with a separator) while it lives; the temporary root before comes back
// afterwards.
class IsolatedUserFolders {
 public:
  explicit IsolatedUserFolders(const WString& scratch)
      : temporary(scratch + u"tmp" +
                  static_cast<char16_t>(std::filesystem::path::preferred_separator)) {
    IsolateUserFolders(scratch);
    std::filesystem::create_directories(std::filesystem::path(temporary));
    previousTemporary = SetTemporaryRoot(temporary);
  }
  ~IsolatedUserFolders() { SetTemporaryRoot(previousTemporary); }

  const WString temporary;  // ends with the separator

 private:
  WString previousTemporary;
};

// The test DLL whose DllRegisterServer records regsvr32's command line; empty where DLLs are not
// registered (Linux).
WString RegisterProbeDll();

// Where a 64-bit process finds a key written to the 32-bit view of HKEY_LOCAL_MACHINE.
std::string MachineKey32(const std::string& key);

// A shortcut read back: the link's target and working folder, and the icon theme name it shows
// (Linux's Icon=; empty where links show their target's icon).
struct LoadedLink {
  bool found = false;
  WString target;
  WString workingFolder;
  WString icon;
};
// `linkPath` names the ".lnk" the engine was asked for.
LoadedLink LoadShortcut(const WString& linkPath);
// `file` names the file the platform wrote (ShortcutFile).
LoadedLink LoadShortcutFile(const WString& file);

// The file the desktop's icon theme lookup finds for `name` in the user's own hicolor theme
// (Linux: XDG data home "icons/hicolor/<size>/apps/<name>.png", the biggest size); empty when
// none, and always on Windows.
WString IconThemeFile(const WString& name);
