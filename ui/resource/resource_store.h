#pragma once
#include <string>

#include "ui/resource/zip_archive.h"

namespace ui {

// Where the kit reads its files: the skin archive when one is open, otherwise the file system at
// the same relative path (under the current folder, or under an absolute root).
class ResourceStore {
 public:
  // Resource root, e.g. "themes\\default"; a trailing backslash is added when missing.
  void SetRoot(const std::string& root);
  const std::string& Root() const { return root_; }

  // Closes any archive open before. False when the bytes are not a ZIP archive (none is open then).
  bool OpenArchive(std::string bytes);
  // The same over bytes that stay in place while the archive is open (a resource of the program).
  bool OpenArchiveInPlace(std::string_view bytes);
  void CloseArchive();
  bool IsArchiveOpen() const { return archive_.IsOpen(); }

  // root + "global.xml".
  std::string GlobalFilePath() const;
  // root + skin folder + "\\" + name; used for layout files and for pictures.
  std::string SkinFilePath(const std::string& skinFolder, const std::string& name) const;

  // A layout or global file: from the archive, and from the file system when the archive is
  // closed or does not hold it.
  bool ReadXmlFile(const std::string& path, std::string& bytes);
  // A picture: from the archive when it is open, from the file system only when it is closed.
  bool ReadPicture(const std::string& path, std::string& bytes);

 private:
  bool ReadFromArchive(const std::string& path, std::string& bytes);

  std::string root_ = "themes\\default\\";
  ZipArchive archive_;
};

}  // namespace ui
