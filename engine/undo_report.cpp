/*
 * Turns the failures collected during an undo into log lines and a one-sentence summary; both come
 * out empty when the undo was whole.
 */
#include "engine/undo_report.h"

std::vector<std::string> UndoReport::Lines() const {
  std::vector<std::string> lines;
  // A `why` that is set replaces the system's error text.
  for (const Failure& failure : failures)
    lines.push_back("undo: " + failure.step + " " + Utf16ToUtf8(failure.path) + ": " +
                    (failure.why.empty() ? failure.error.Text() : failure.why));
  if (!recordsRestored)
    lines.push_back("undo: the Uninstall entry and main.ini could not be wholly restored");
  if (!Whole() && !keptFolder.empty())
    lines.push_back("undo: what could not be put back is kept in " + Utf16ToUtf8(keptFolder));
  return lines;
}

std::string UndoReport::Summary() const {
  if (Whole()) return std::string();
  std::string text = FormatString("the previous version could not be wholly restored: %d item(s)",
                                  static_cast<int>(failures.size()));
  // Two failures and the records read "2 item(s) and the records failed"; the records alone read
  // "0 item(s), the records failed".
  if (!recordsRestored) text += failures.empty() ? ", the records" : " and the records";
  text += " failed";
  if (!keptFolder.empty()) text += "; its backups are kept in " + Utf16ToUtf8(keptFolder);
  return text;
}
