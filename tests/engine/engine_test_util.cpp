#include "tests/engine/engine_test_util.h"

#include <minizip/zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

fs::path P(const WString& path) { return fs::path(path); }

}  // namespace

ScratchFolder::ScratchFolder() {
  std::random_device random;
  // The random number keeps test programs that run at the same time apart.
  fs::path folder = fs::temp_directory_path() / ("qh-engine-test-" + std::to_string(random()));
  fs::create_directories(folder);
  // Ends in a separator, so tests append names directly.
  path = folder.u16string() + static_cast<char16_t>(fs::path::preferred_separator);
}

ScratchFolder::~ScratchFolder() {
  // Errors go into ec, because an exception leaving a destructor would end the program.
  std::error_code ec;
  // Read-only files must become writable before Windows lets them go.
  for (auto it = fs::recursive_directory_iterator(P(path), ec); !ec && it != fs::end(it); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(P(path), ec);
}

std::string ReadWholeFile(const WString& path) {
  std::ifstream in(P(path), std::ios::binary);
  // The marker keeps a missing file distinct from an empty one.
  if (!in) return "<missing>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteWholeFile(const WString& path, const std::string& bytes) {
  std::error_code ec;
  // An error here is ignored; if the folder is missing, opening the file fails and the result is
  // false.
  fs::create_directories(P(path).parent_path(), ec);
  std::ofstream out(P(path), std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// Sorted, because the file system lists names in no fixed order. A folder that does not exist
// gives an empty list.
std::vector<WString> FolderNames(const WString& folder) {
  std::vector<WString> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(P(folder), ec); !ec && it != fs::end(it); it.increment(ec))
    names.push_back(it->path().filename().u16string());
  std::sort(names.begin(), names.end());
  return names;
}

bool MakeZip(const WString& path, const std::vector<ZipItem>& items) {
  zipFile zip = zipOpen64(Utf16ToUtf8(path).c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const ZipItem& item : items) {
    zip_fileinfo info = {};
    // Months count from 0, so 5 is June; the fields run from seconds to year.
    info.tmz_date = {0, 30, 12, 15, 5, 2024};  // 2024-06-15 12:30:00 local
    info.external_fa = item.externalAttributes;
    // A name ending in '/' is a folder and has nothing to compress. Names must not be empty, as
    // back() needs a character.
    const int method = item.store || item.name.back() == '/' ? 0 : Z_DEFLATED;
    // "Made by" host in the high byte: 0 MS-DOS, 3 Unix. Bit 11: the name is UTF-8.
    const uLong versionMadeBy = item.unixHost ? (3 << 8) | 20 : 20;
    // After a first failure ok skips all further calls. The negative window size asks for raw
    // deflate data without a zlib header, as zip entries need.
    ok = ok && zipOpenNewFileInZip4_64(zip, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       method, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, versionMadeBy, 1 << 11,
                                       0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, item.data.data(), static_cast<unsigned>(item.data.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  // zipClose stands first so that the archive is closed even when an entry failed.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

std::vector<ZipItem> NestedItems() {
  return {
      {"plugins/imageformats/qjpeg.dll", std::string(5000, 'j')},
      {"plugins\\platforms\\qwindows.dll", std::string(70000, 'w')},
      {"translations/语言/简体中文/界面.qm", "简体中文界面\n"},
      {"translations\\语言\\繁體中文\\介面.qm", "繁體中文介面\n", 0, false, true},
      {"资源/图标/大/", ""},
      {"资源/图标/大/应用.png", "\x89PNG"},
      {"资源\\图标/小\\空.dat", ""},
  };
}

std::string GenericName(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

WString EntryDestination(const WString& folder, const std::string& name) {
  WString path = Utf8ToUtf16(GenericName(name));
  std::replace(path.begin(), path.end(), u'/', static_cast<char16_t>(fs::path::preferred_separator));
  return folder + path;
}

// Looks up to 200 times, 50 ms apart, about 10 seconds in all. It then returns what it found,
// which may be fewer records than asked for, so callers compare the contents.
std::vector<Record> WaitForRecords(const WString& folder, size_t count) {
  std::vector<WString> files;
  for (int i = 0; i < 200; ++i) {
    files.clear();
    for (const WString& name : FolderNames(folder))
      if (name.size() > 4 && name.compare(name.size() - 4, 4, u".txt") == 0) files.push_back(name);
    if (files.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<Record> records;
  for (const WString& name : files) {
    Record record;
    std::istringstream lines(ReadWholeFile(folder + static_cast<char16_t>(fs::path::preferred_separator) + name));
    std::string line;
    while (std::getline(lines, line)) {
      // Splits at the first '=' only: "arg=regdll=x" gives the key "arg" and the value "regdll=x".
      size_t eq = line.find('=');
      if (eq != std::string::npos) record.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    records.push_back(record);
  }
  return records;
}
