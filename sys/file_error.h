#pragma once
#include <cstdint>
#include <string>

// Why the last file operation of the calling thread failed, as the system said it: errno on
// Linux, GetLastError on Windows. Every operation of file_system.h and file_tree.h, and
// CreateFolder, keeps the system's code when it fails and leaves the kept one alone when it
// succeeds, so that a caller can read it right after a false answer, however many system calls
// the operation made after the one that failed.
struct FileError {
  uint32_t code = 0;  // 0: nothing kept on this thread

  // A few words for a log, with the system's number: "in use (error 32)", "access denied
  // (errno 13)"; the number alone for codes without words; empty for 0.
  std::string Text() const;
};

FileError LastFileError();
