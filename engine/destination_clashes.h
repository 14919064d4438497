#pragma once
#include <set>
#include <string>

#include "sys/text.h"

// Entries may be unpacked out of the archive's order only when no two of them reach the same file
// and no file entry stands where another entry needs a folder. Names are compared as the file
// system compares them: one kind of separator, no empty or "." segment, ASCII case folded.
class DestinationClashes {
 public:
  // Adds an entry's cleaned name; true when it clashes with one added before.
  bool Add(const WString& cleanedName, bool folder);

 private:
  std::set<std::string> files_;
  std::set<std::string> all_;
};
