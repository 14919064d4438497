/*
 * Joins root, skin folder and file name into one backslash path that serves both the archive and
 * the file system, and picks the source at each read.
 */
#include "ui/resource/resource_store.h"

#include "ui/resource/file_reader.h"
#include "ui/resource/resource_path.h"

namespace ui {

void ResourceStore::SetRoot(const std::string& root) { root_ = WithTrailingBackslash(root); }

bool ResourceStore::OpenArchive(std::string bytes) { return archive_.Open(std::move(bytes)); }

bool ResourceStore::OpenArchiveInPlace(std::string_view bytes) { return archive_.OpenInPlace(bytes); }

void ResourceStore::CloseArchive() { archive_.Close(); }

std::string ResourceStore::GlobalFilePath() const { return root_ + "global.xml"; }

std::string ResourceStore::SkinFilePath(const std::string& skinFolder, const std::string& name) const {
  return root_ + WithTrailingBackslash(skinFolder) + name;
}

bool ResourceStore::ReadFromArchive(const std::string& path, std::string& bytes) {
  // Paths arrive with backslashes and may hold "..", which the archive's lookup by whole name
  // would not match.
  return archive_.Read(NormaliseResourcePath(path), bytes);
}

bool ResourceStore::ReadXmlFile(const std::string& path, std::string& bytes) {
  if (archive_.IsOpen() && ReadFromArchive(path, bytes)) return true;
  // Also reached when the open archive lacks the file or cannot read it; the path then goes to the
  // file system as given, not in archive form.
  return ReadFileBytes(path, bytes);
}

bool ResourceStore::ReadPicture(const std::string& path, std::string& bytes) {
  if (archive_.IsOpen()) return ReadFromArchive(path, bytes);
  return ReadFileBytes(path, bytes);
}

}  // namespace ui
