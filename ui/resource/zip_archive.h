#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// A ZIP archive read from memory (its own copy of the bytes). Entries are found by name without
// regard to the case of ASCII letters; names are the archive's UTF-8 entry names.
class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Closes any archive open before. False when the bytes are not a readable ZIP archive.
  bool Open(std::string bytes);
  void Close();
  bool IsOpen() const;

  // Bytes of the entry `name` (matched ignoring ASCII case); false when missing or damaged.
  bool Read(const std::string& name, std::string& bytes);
  std::vector<std::string> EntryNames() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ui
