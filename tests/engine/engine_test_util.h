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

// The folders of a real product, for the packages of the install tests: three levels deep, with
// Chinese names, written with "/", with "\\" and with both (archivers write either), some with
// an entry of their own, one holding only an empty file.
std::vector<ZipItem> NestedItems();
// Where an entry named `name` lands below `folder` (which ends with the platform's separator):
// each "/" and "\\" of the name is a folder level.
WString EntryDestination(const WString& folder, const std::string& name);
// The entry's name with "/" between its levels, as std::filesystem's generic form gives it.
std::string GenericName(std::string name);

// Waits (up to ~10 s) until `folder` holds `count` record files ("*.txt") and returns their lines
// as key -> values, one map per file, ordered by file name.
using Record = std::multimap<std::string, std::string>;
std::vector<Record> WaitForRecords(const WString& folder, size_t count);
