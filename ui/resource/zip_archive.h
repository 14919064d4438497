#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A ZIP archive read from memory: its own copy of the bytes, or bytes that stay in place. Entries are found by name without
// regard to the case of ASCII letters; names are the archive's UTF-8 entry names.
class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Closes any archive open before. False when the bytes are not a readable ZIP archive.
  bool Open(std::string bytes);
  // The same without a copy: the bytes must stay in place while the archive is open (a resource
  // of the running program).
  bool OpenInPlace(std::string_view bytes);
  void Close();
  bool IsOpen() const;

  // Bytes of the entry `name` (matched ignoring ASCII case); false when missing or damaged.
  bool Read(const std::string& name, std::string& bytes);
  std::vector<std::string> EntryNames() const;

 private:
  struct State;
  bool OpenState(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace ui
