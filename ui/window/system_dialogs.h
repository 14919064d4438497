#pragma once
#include "sys/text.h"

namespace ui {

class HostWindow;

// The system's folder chooser, modal to `owner` (may be null), with `title` as its prompt
// (Windows: SHBrowseForFolderW with an edit box and the new dialog style; Linux:
// GtkFileChooserDialog in folder mode). True with the chosen folder's absolute path (no trailing
// separator unless it is a drive or file-system root); false when cancelled or when the choice is
// no file-system folder.
bool ChooseFolder(HostWindow* owner, const WString& title, WString& folder);

// A modal message box with one OK button (Windows: MessageBoxW, MB_OK; Linux: GtkMessageDialog).
// Returns when the user has dismissed it.
void ShowMessageBox(HostWindow* owner, const WString& text, const WString& caption);

// A command-line program's message, such as its usage, where the person who started it sees it
// (Windows: a message box with `caption`, as a GUI program has no console; Linux: standard output,
// or standard error for a complaint).
void ShowCommandLineMessage(const WString& text, const WString& caption, bool complaint);

}  // namespace ui
