// The system dialogs on Linux: GtkFileChooserDialog in folder mode and GtkMessageDialog. Both run
// GTK's nested loop, so posted tasks keep running while they are open, as under Windows.
#include <gtk/gtk.h>

#include <cstdio>

#include "platform/linux/ui/desktop_style_gtk.h"
#include "ui/window/host_window.h"
#include "ui/window/system_dialogs.h"

namespace ui {
namespace {

GtkWindow* ParentOf(HostWindow* owner) { return owner ? GTK_WINDOW(owner->NativeHandle()) : nullptr; }

// Over the owner, or in the middle of the screen without one.
void Place(GtkWidget* dialog, HostWindow* owner) {
  gtk_window_set_position(GTK_WINDOW(dialog), owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
}

}  // namespace

bool ChooseFolder(HostWindow* owner, const WString& title, WString& folder) {
  if (!gdk_display_get_default()) return false;
  UseDesktopStyle();
  GtkWidget* dialog = gtk_file_chooser_dialog_new(Utf16ToUtf8(title).c_str(), ParentOf(owner),
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  Place(dialog, owner);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  bool chosen = false;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // Only a folder of the file system counts, as with Windows' path from an item list.
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      folder = Utf8ToUtf16(path);
      chosen = !folder.empty();
      g_free(path);
    }
  }
  gtk_widget_destroy(dialog);
  return chosen;
}

void ShowMessageBox(HostWindow* owner, const WString& text, const WString& caption) {
  if (!gdk_display_get_default()) return;
  UseDesktopStyle();
  GtkWidget* dialog = gtk_message_dialog_new(ParentOf(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_OK, "%s", Utf16ToUtf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), Utf16ToUtf8(caption).c_str());
  Place(dialog, owner);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void ShowCommandLineMessage(const WString& text, const WString&, bool complaint) {
  std::FILE* out = complaint ? stderr : stdout;
  std::fputs(Utf16ToUtf8(text).c_str(), out);
  std::fflush(out);
}

}  // namespace ui
