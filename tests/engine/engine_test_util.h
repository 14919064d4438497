#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sys/text.h"

// A fresh folder for one test, removed with everything in it afterwards. `path` ends with the
// platform's separator, as the install folder does.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  WString path;
};

// Whole-file helpers over std::filesystem; ReadWholeFile gives "<missing>" for no file.
std::string ReadWholeFile(const WString& path);
bool WriteWholeFile(const WString& path, const std::string& bytes);
// Names (not paths) in a folder, sorted; empty when it does not exist.
std::vector<WString> FolderNames(const WString& folder);

// One ZIP entry for MakeZip: a name ending in "/" is a folder.
struct ZipItem {
  std::string name;  // UTF-8, stored as given
  std::string data;
  uint32_t externalAttributes = 0;  // DOS attribute bits; Unix mode in the high 16 bits
  bool unixHost = false;            // "made by" Unix, so the high bits count
  bool store = false;               // no compression, so the data appears as it is
};
bool MakeZip(const WString& path, const std::vector<ZipItem>& items);

// Waits (up to ~10 s) until `folder` holds `count` record files ("*.txt") and returns their lines
// as key -> values, one map per file, ordered by file name.
using Record = std::multimap<std::string, std::string>;
std::vector<Record> WaitForRecords(const WString& folder, size_t count);
