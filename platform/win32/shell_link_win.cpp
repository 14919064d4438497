// Shell links through the shell's COM link object, COM set up around each link on this thread.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>

#include "platform/win32/wide_path.h"
#include "sys/shell_link.h"

// The link keeps the link object's default icon: the target's own.
bool WriteShellLink(const WString& linkPath, const WString& target, const WString& workingFolder,
                    const WString& /*icon*/, WString& written) {
  written = linkPath;
  DeleteFileW(W(linkPath));
  // Only what was set up here is torn down: a thread already in another COM mode stays so.
  const bool com = SUCCEEDED(CoInitialize(nullptr));
  const bool ole = SUCCEEDED(OleInitialize(nullptr));
  bool saved = false;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    link->SetPath(W(target));
    link->SetWorkingDirectory(W(workingFolder));
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      saved = SUCCEEDED(file->Save(W(linkPath), TRUE));
      file->Release();
    }
    link->Release();
  }
  if (ole) OleUninitialize();
  if (com) CoUninitialize();
  return saved;
}

bool InstallLinkIcon(const WString& /*name*/, WString& written) {
  written.clear();
  return true;
}
