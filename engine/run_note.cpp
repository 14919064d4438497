/*
 * Keeps a list of run folders as UTF-8 lines in one small file. Adding and removing both take the
 * lock, read the whole list, change it in memory and write it back, so that two processes taking
 * turns do not lose each other's entries. Reading by itself takes no lock.
 */
#include "engine/run_note.h"

#include "sys/environment.h"
#include "sys/file_system.h"
#include "sys/file_tree.h"
#include "sys/folder_lock.h"

namespace {

constexpr size_t kMaxNoteSize = 64 * 1024;

bool WriteRunNote(const WString& noteFile, const std::vector<WString>& runs) {
  // An empty list deletes the note; one already gone counts as success.
  if (runs.empty()) return !PathExists(noteFile) || DeleteFilePath(noteFile);
  std::string text;
  for (const WString& run : runs) text += Utf16ToUtf8(run) + "\n";
  return WriteFileDurably(noteFile, text);
}

}  // namespace

std::vector<WString> ReadRunNote(const WString& noteFile) {
  std::vector<WString> runs;
  std::string text;
  // A note that cannot be read gives an empty list, the same as no note.
  if (noteFile.empty() || !ReadSmallFile(noteFile, text, kMaxNoteSize)) return runs;
  for (const std::string& line : SplitByDelimiter(text, "\n"))
    if (!line.empty()) runs.push_back(Utf8ToUtf16(line));
  return runs;
}

bool AddToRunNote(const WString& noteFile, const WString& runFolder) {
  const size_t cut = noteFile.find_last_of(u"\\/");
  // The lock file goes into this folder too, so it has to exist before the lock is taken.
  if (cut != WString::npos) CreateFolder(noteFile.substr(0, cut));
  FolderLock turn;
  turn.AcquireWaiting(noteFile + u".lock");  // without it (no lock file can be made) as before
  std::vector<WString> runs;
  // Leaving out the run itself keeps it from being listed twice; it is appended last.
  for (const WString& run : ReadRunNote(noteFile))
    if (run != runFolder && IsFolder(run)) runs.push_back(run);
  runs.push_back(runFolder);
  return WriteRunNote(noteFile, runs);
}

bool RemoveFromRunNote(const WString& noteFile, const WString& runFolder) {
  if (noteFile.empty() || !PathExists(noteFile)) return true;
  FolderLock turn;
  turn.AcquireWaiting(noteFile + u".lock");
  std::vector<WString> runs = ReadRunNote(noteFile), kept;
  for (const WString& run : runs)
    if (run != runFolder) kept.push_back(run);
  // Equal sizes mean that the run was not listed, so the file is left untouched.
  return kept.size() == runs.size() || WriteRunNote(noteFile, kept);
}
