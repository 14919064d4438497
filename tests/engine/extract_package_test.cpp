#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "engine/entry_name.h"
#include "engine/extract_package.h"
#include "engine/file_crc.h"
#include "engine/progress_plan.h"
#include "sys/file_system.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/raw_zip.h"
#include "tests/engine/test_platform.h"

namespace fs = std::filesystem;

namespace {

// The CRC-32 that ZIP headers carry: bits taken lowest first, starting from all ones and inverted
// at the end.
uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : data) {
    crc ^= byte;
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // mixed in only when a set bit is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// Appends the low `bytes` bytes of the value, lowest first: 0x04034b50 with 4 becomes 50 4B 03 04.
// `bytes` may be at most 8, since shifting a 64-bit value by 64 is undefined.
void PutLittleEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A one-entry archive (stored "a.txt") that ends in a ZIP64 end record, its locator and a classic
// end record deferring to it. Both ZIP64 count fields claim `claimed` entries.
std::string Zip64WithClaimedCount(uint64_t claimed) {
  const std::string name = "a.txt", data = "zip64";
  const uint32_t crc = Crc32(data);
  auto common = [&](std::string& out) {  // version needed .. name length, shared by both headers
    PutLittleEndian(out, 20, 2);
    PutLittleEndian(out, 0, 2);       // flags
    PutLittleEndian(out, 0, 2);       // stored
    PutLittleEndian(out, 0, 2);       // time
    PutLittleEndian(out, 0x58CF, 2);  // 2024-06-15
    PutLittleEndian(out, crc, 4);
    PutLittleEndian(out, data.size(), 4);
    PutLittleEndian(out, data.size(), 4);
    PutLittleEndian(out, name.size(), 2);
    PutLittleEndian(out, 0, 2);  // extra length
  };
  std::string zip;
  PutLittleEndian(zip, 0x04034b50, 4);
  common(zip);
  zip += name + data;
  // The directory's offset, taken before its first byte is added: 30 header bytes, 5 of name and 5
  // of data put it at 40.
  const size_t directory = zip.size();
  PutLittleEndian(zip, 0x02014b50, 4);
  PutLittleEndian(zip, 20, 2);  // made by
  common(zip);
  PutLittleEndian(zip, 0, 2);  // comment length
  PutLittleEndian(zip, 0, 2);  // disk
  PutLittleEndian(zip, 0, 2);  // internal attributes
  PutLittleEndian(zip, 0, 4);  // external attributes
  PutLittleEndian(zip, 0, 4);  // local header offset
  zip += name;
  // Both are taken before the ZIP64 record is added. The one directory entry has 46 fixed bytes
  // and 5 of name, so the directory is 51 bytes long and the record starts at 91.
  const size_t directorySize = zip.size() - directory, end64 = zip.size();
  PutLittleEndian(zip, 0x06064b50, 4);
  // The ZIP64 record is 56 bytes; the 4 of its signature and the 8 of this field do not count,
  // which leaves 44.
  PutLittleEndian(zip, 44, 8);  // size of the rest of the record
  PutLittleEndian(zip, 45, 2);
  PutLittleEndian(zip, 45, 2);
  PutLittleEndian(zip, 0, 4);
  PutLittleEndian(zip, 0, 4);
  PutLittleEndian(zip, claimed, 8);  // entries on this disk
  PutLittleEndian(zip, claimed, 8);  // entries in all
  PutLittleEndian(zip, directorySize, 8);
  PutLittleEndian(zip, directory, 8);
  PutLittleEndian(zip, 0x07064b50, 4);  // locator
  PutLittleEndian(zip, 0, 4);
  PutLittleEndian(zip, end64, 8);
  PutLittleEndian(zip, 1, 4);
  PutLittleEndian(zip, 0x06054b50, 4);  // classic end record: every field "see ZIP64"
  PutLittleEndian(zip, 0, 2);
  PutLittleEndian(zip, 0, 2);
  PutLittleEndian(zip, 0xFFFF, 2);
  PutLittleEndian(zip, 0xFFFF, 2);
  PutLittleEndian(zip, 0xFFFFFFFF, 4);
  PutLittleEndian(zip, 0xFFFFFFFF, 4);
  PutLittleEndian(zip, 0, 2);
  return zip;
}

class ExtractPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install = scratch.path + u"inst" + sep;
    archive = scratch.path + u"package.zip";
    fs::create_directories(fs::path(install));
  }

  // Unpacks into the folder, each entry's progress taken as the bar shows it.
  StepResult ExtractWith(const EntryFailure& entryFailed = nullptr,
                         const UnchangedFile& unchanged = nullptr) {
    progress.clear();
    ExtractOptions options;
    options.staging = install;
    options.progress = [this](int finished, int total) {
      progress.push_back(ProgressPlan::Unpacking(finished, total));
    };
    options.entryFailed = entryFailed;
    options.unchanged = unchanged;
    return ExtractPackage(archive, options);
  }
  bool Extract() { return ExtractWith().Ok(); }

  // Everything under the install folder, relative, with "/" separators.
  std::vector<std::string> InstalledTree() {
    std::vector<std::string> tree;
    // The iterator's order is unspecified, hence the sort below. Byte order puts a folder before
    // its contents and Chinese names after ASCII ones.
    for (auto& e : fs::recursive_directory_iterator(fs::path(install))) {
      std::string rel = fs::relative(e.path(), fs::path(install)).generic_u8string();
      tree.push_back(e.is_directory() ? rel + "/" : rel);
    }
    std::sort(tree.begin(), tree.end());
    return tree;
  }

  ScratchFolder scratch;
  const char16_t sep = static_cast<char16_t>(fs::path::preferred_separator);
  WString install, archive;
  std::vector<int> progress;
};

// Both separators count, in whatever mix. Drive letters and leading separators go, a ".." removes
// the part before it, and one with nothing before it is dropped: in "a\..\b/../c.txt" the first
// cancels a, the second b, and c.txt remains. Dots inside a part, as in "a..b", mean nothing.
TEST(EntryName, CleaningKeepsNamesInsideTheFolder) {
  struct Case {
    const char16_t *name, *cleaned;
  } cases[] = {
      {u"bin/app.exe", u"bin/app.exe"},
      {u"dir/", u"dir/"},
      {u"../evil.txt", u"evil.txt"},
      {u"..\\..\\evil.txt", u"evil.txt"},
      {u"a/../../b.txt", u"b.txt"},
      {u"a\\..\\b/../c.txt", u"c.txt"},
      {u"a/..\\b.txt", u"b.txt"},
      {u"a\\../b.txt", u"b.txt"},
      {u"C:\\Windows\\x.dll", u"Windows\\x.dll"},
      {u"C:../x", u"x"},
      {u"x:/..\\y", u"y"},
      {u"/etc/passwd", u"etc/passwd"},
      {u"\\\\server\\share\\f", u"server\\share\\f"},
      {u"..", u""},
      {u"a/..", u""},
      {u"../", u""},
      {u"a..b/c..txt", u"a..b/c..txt"},
      {u"文档/说明.txt", u"文档/说明.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanEntryName(c.name), WString(c.cleaned)) << Utf16ToUtf8(c.name);
}

TEST_F(ExtractPackageTest, FreshFolderGetsEveryEntryWithItsAttributes) {
  std::vector<ZipItem> items = {{"readme.txt", "hello"},
                                {"bin/", ""},
                                {"bin/app.exe", std::string(200000, 'x'), 0755u << 16, true},
                                {"文档/说明.txt", "中文"},
                                {"ro.txt", "locked", 0x1}};
  const std::vector<ZipItem> nested = NestedItems();
  items.insert(items.end(), nested.begin(), nested.end());
  ASSERT_TRUE(MakeZip(archive, items));
  EXPECT_TRUE(Extract());
  std::vector<std::string> tree = {
      "bin/", "bin/app.exe", "readme.txt", "ro.txt", "文档/", "文档/说明.txt",
      "plugins/", "plugins/imageformats/", "plugins/imageformats/qjpeg.dll", "plugins/platforms/",
      "plugins/platforms/qwindows.dll", "translations/", "translations/语言/",
      "translations/语言/简体中文/", "translations/语言/简体中文/界面.qm", "translations/语言/繁體中文/",
      "translations/语言/繁體中文/介面.qm", "资源/", "资源/图标/", "资源/图标/大/", "资源/图标/大/应用.png",
      "资源/图标/小/", "资源/图标/小/空.dat"};
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(InstalledTree(), tree);
  for (const ZipItem& item : nested) {
    if (item.name.back() == '/') continue;
    EXPECT_EQ(ReadWholeFile(EntryDestination(install, item.name)), item.data) << item.name;
  }
  EXPECT_EQ(ReadWholeFile(install + u"bin/app.exe"), std::string(200000, 'x'));
  EXPECT_EQ(ReadWholeFile(install + u"文档/说明.txt"), "中文");
  auto perms = fs::status(fs::path(install + u"ro.txt")).permissions();
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
  EXPECT_NE(fs::status(fs::path(install + u"bin/app.exe")).permissions() & fs::perms::owner_exec,
            fs::perms::none);
  // The entry's time, 2024-06-15 12:30 local, not the time of writing.
  auto written = fs::last_write_time(fs::path(install + u"readme.txt"));
  EXPECT_LT(written, fs::last_write_time(fs::path(archive)) - std::chrono::hours(24));
}

// Entry i of n posts 50 + 45 * i / n, cut to a whole number: with 4 entries 50, 61.25, 72.5 and
// 83.75 become 50, 61, 72 and 83. Since i stops at n - 1, 95 is not reached.
TEST_F(ExtractPackageTest, ProgressRunsFromFiftyToBelowNinetyFive) {
  struct Case {
    int entries;
    std::vector<int> expected;
  } cases[] = {{1, {50}}, {4, {50, 61, 72, 83}}, {3, {50, 65, 80}}};
  for (const Case& c : cases) {
    std::vector<ZipItem> items;
    for (int i = 0; i < c.entries; ++i) items.push_back({"f" + std::to_string(i), "x"});
    ASSERT_TRUE(MakeZip(archive, items));
    EXPECT_TRUE(Extract());
    EXPECT_EQ(progress, c.expected) << c.entries << " entries";
  }
}

TEST_F(ExtractPackageTest, HostileNamesLandInsideTheInstallFolder) {
  ASSERT_TRUE(MakeZip(archive, {{"../../escape1.txt", "1"},
                                {"C:\\escape2.txt", "2"},
                                {"/escape3.txt", "3"},
                                {"sub/../../escape4.txt", "4"},
                                {"..\\", ""}}));
  EXPECT_TRUE(Extract());
  EXPECT_EQ(InstalledTree(),
            (std::vector<std::string>{"escape1.txt", "escape2.txt", "escape3.txt", "escape4.txt"}));
  EXPECT_EQ(FolderNames(scratch.path), (std::vector<WString>{u"inst", u"package.zip"}));
}

// What stands where an entry goes (an earlier entry of the same name: a folder, a read-only
// file) is removed and the entry written; the later entry wins, as the archive's order says.
TEST_F(ExtractPackageTest, WhatStandsInTheWayIsReplaced) {
  struct Case {
    const char* label;
    std::vector<ZipItem> items;
  } const cases[] = {
      {"folder", {{"first.txt", "1"}, {"data.bin/", ""}, {"data.bin/old.txt", "old"}, {"data.bin", "new data"}}},
      {"read-only file", {{"first.txt", "1"}, {"data.bin", "old", 0x1}, {"data.bin", "new data"}}},
  };
  for (const Case& c : cases) {
    fs::remove_all(fs::path(install));
    ASSERT_TRUE(MakeZip(archive, c.items));
    EXPECT_TRUE(Extract()) << c.label;
    EXPECT_EQ(ReadWholeFile(install + u"data.bin"), "new data") << c.label;
    EXPECT_EQ(FolderNames(install), (std::vector<WString>{u"data.bin", u"first.txt"})) << c.label;
    EXPECT_EQ(FolderNames(scratch.path), (std::vector<WString>{u"inst", u"package.zip"})) << c.label;
  }
}

TEST_F(ExtractPackageTest, FileHeldWithoutSharingIsReportedAndKept) {
  ASSERT_TRUE(WriteWholeFile(install + u"held.dll", "old"));
  HeldFile held;
  if (!held.Hold(install + u"held.dll")) GTEST_SKIP() << "no mandatory file locks on this platform";
  ASSERT_TRUE(MakeZip(archive, {{"held.dll", "new"}, {"other.txt", "other"}}));
  // Such a file can be neither written nor removed: the entry fails, the rest goes on.
  EXPECT_FALSE(Extract());
  held.Release();
  EXPECT_EQ(ReadWholeFile(install + u"held.dll"), "old");
  EXPECT_EQ(ReadWholeFile(install + u"other.txt"), "other");
  EXPECT_EQ(FolderNames(install), (std::vector<WString>{u"held.dll", u"other.txt"}));
  // The failed entry still posts its value: 50 for entry 0, then 72.5 cut to 72.
  EXPECT_EQ(progress, (std::vector<int>{50, 72}));
}

TEST_F(ExtractPackageTest, EmptyFilesStayEmpty) {
  ASSERT_TRUE(MakeZip(archive, {{"empty.txt", ""},
                                {"dir/", ""},
                                {"dir/empty2", ""},
                                {"full", "x"},
                                {"dir\\深/层\\empty3", ""}}));
  EXPECT_TRUE(Extract());
  EXPECT_EQ(GetFileSize64(install + u"empty.txt"), 0u);
  EXPECT_EQ(GetFileSize64(install + u"dir" + sep + u"empty2"), 0u);
  EXPECT_EQ(GetFileSize64(install + u"full"), 1u);
  EXPECT_EQ(GetFileSize64(install + u"dir" + sep), kNoFileSize);  // folders are never "empty files"
  EXPECT_EQ(GetFileSize64(EntryDestination(install, "dir/深/层/empty3")), 0u);
  EXPECT_EQ(progress.size(), 5u);
}

TEST_F(ExtractPackageTest, DamagedEntryIsReportedAndTheRestExtracted) {
  const std::string payload = "payload-with-a-checksum-0123456789";
  ASSERT_TRUE(MakeZip(archive, {{"good.txt", "good"}, {"bad.txt", payload, 0, false, true}}));
  std::string bytes = ReadWholeFile(archive);
  size_t at = bytes.find(payload);
  ASSERT_NE(at, std::string::npos);
  bytes[at] ^= 0x20;
  ASSERT_TRUE(WriteWholeFile(archive, bytes));
  StepResult result = ExtractWith();
  EXPECT_EQ(result.error, StepError::kChecksumMismatch) << StepErrorText(result.error);
  EXPECT_EQ(result.failures, 1);
  EXPECT_FALSE(Extract());
  EXPECT_EQ(ReadWholeFile(install + u"good.txt"), "good");
  EXPECT_FALSE(PathExists(install + u"bad.txt"));
  EXPECT_EQ(progress, (std::vector<int>{50, 72}));
}

// Entries up to the reader's limit are read whole, bigger ones as a stream: both land byte for byte,
// and both refuse the same damage, leaving no file behind.
TEST_F(ExtractPackageTest, WholeAndStreamedEntriesRefuseTheSameDamage) {
  enum class Damage { kNone, kFlippedStoredByte, kFlippedDeflatedByte, kStatedSizeTooBig };
  struct Case {
    size_t size;
    Damage damage;
    StepError error;
  } const cases[] = {
      {3000, Damage::kNone, StepError::kNone},
      {(1 << 20) + 5000, Damage::kNone, StepError::kNone},
      {3000, Damage::kFlippedStoredByte, StepError::kChecksumMismatch},
      {(1 << 20) + 5000, Damage::kFlippedStoredByte, StepError::kChecksumMismatch},
      {3000, Damage::kFlippedDeflatedByte, StepError::kDataDamaged},
      {(1 << 20) + 5000, Damage::kFlippedDeflatedByte, StepError::kDataDamaged},
      // Data that ends early: the stream's end comes before the size both headers give.
      {3000, Damage::kStatedSizeTooBig, StepError::kDataDamaged},
      {(1 << 20) + 5000, Damage::kStatedSizeTooBig, StepError::kDataDamaged},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.size) + " bytes, damage " + std::to_string(static_cast<int>(c.damage));
    std::string data(c.size, '\0');
    for (size_t at = 0; at < data.size(); ++at) data[at] = static_cast<char>((at * at) >> 7);
    const bool store = c.damage == Damage::kFlippedStoredByte;
    ASSERT_TRUE(MakeZip(archive, {{"before.txt", "before"}, {"entry.bin", data, 0, false, store},
                                  {"after.txt", "after"}}));
    std::string bytes = ReadWholeFile(archive);
    const size_t local = bytes.find("entry.bin") - 30;
    const size_t central = bytes.find("entry.bin", local + 40) - 46;
    const size_t dataStart = local + 30 + 9 + static_cast<unsigned char>(bytes[local + 28]);
    if (c.damage == Damage::kFlippedStoredByte) bytes[dataStart + c.size / 2] ^= 0x01;
    if (c.damage == Damage::kFlippedDeflatedByte) {
      // A stored block's length (the first block of incompressible data would be one) or a
      // Huffman table: either way, the stream is no longer valid DEFLATE.
      for (size_t k = 0; k < 8; ++k) bytes[dataStart + k] = static_cast<char>(0xFF);
    }
    if (c.damage == Damage::kStatedSizeTooBig) {
      for (size_t field : {local + 22, central + 24}) {
        uint32_t stated = 0;
        for (int b = 0; b < 4; ++b) stated |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[field + b])) << (8 * b);
        stated += 1000;
        for (int b = 0; b < 4; ++b) bytes[field + b] = static_cast<char>(stated >> (8 * b));
      }
    }
    ASSERT_TRUE(WriteWholeFile(archive, bytes));
    DeleteFilePath(install + u"entry.bin");
    const StepResult result = ExtractWith();
    EXPECT_EQ(result.error, c.error) << label << ": " << StepErrorText(result.error);
    if (c.error == StepError::kNone)
      EXPECT_EQ(ReadWholeFile(install + u"entry.bin"), data) << label;
    else
      EXPECT_FALSE(PathExists(install + u"entry.bin")) << label;
    EXPECT_EQ(ReadWholeFile(install + u"before.txt"), "before") << label;
    EXPECT_EQ(ReadWholeFile(install + u"after.txt"), "after") << label;
  }
}

// An entry whose local header names another file than the directory is refused, also behind an
// entry whose sizes follow its data (which no one follows headers past), and whatever its size.
TEST_F(ExtractPackageTest, HeaderNamingAnotherFileIsRefused) {
  for (size_t size : {size_t{3000}, size_t{(1 << 20) + 5000}}) {
    const std::vector<RawZipEntry> items = {
        {"first.txt", "first", true, true},
        {"named.bin", std::string(size, 'n'), true},
        {"last.txt", "last"},
    };
    ASSERT_TRUE(WriteWholeFile(archive, RawZip(items, DirectoryLie::kChangesName, 1)));
    fs::remove_all(fs::path(install));
    const StepResult result = ExtractWith();
    EXPECT_EQ(result.error, StepError::kHeaderDisagrees) << size << ": " << StepErrorText(result.error);
    EXPECT_EQ(result.failures, 1) << size;
    EXPECT_EQ(InstalledTree(), (std::vector<std::string>{"first.txt", "last.txt"})) << size;
  }
}

// The entries are shared among threads, biggest first; each damaged one is still reported, in the
// archive's order, and leaves no partly written file, while every other entry lands whole.
TEST_F(ExtractPackageTest, ParallelExtractionReportsEachDamagedEntry) {
  std::vector<ZipItem> items;
  for (int i = 0; i < 12; ++i) {
    std::string data(i % 3 == 0 ? 400000 : 3000, static_cast<char>('a' + i));
    for (size_t at = 0; at < data.size(); at += 97) data[at] = static_cast<char>(at * 7 + i);
    if (i == 3 || i == 9) data.replace(data.size() / 2, 9, "DAMAGE-ME");
    // Three levels, each thread making its parents: named with "/" and with "\\".
    const std::string folder = "d" + std::to_string(i % 4) + (i % 2 ? "\\深\\层\\" : "/深/层/");
    items.push_back({folder + "f" + std::to_string(i) + ".bin", data, 0, false, i == 3 || i == 9});
  }
  ASSERT_TRUE(MakeZip(archive, items));
  std::string bytes = ReadWholeFile(archive);
  for (size_t at = bytes.find("DAMAGE-ME"); at != std::string::npos; at = bytes.find("DAMAGE-ME", at + 1))
    bytes[at] = 'X';
  ASSERT_TRUE(WriteWholeFile(archive, bytes));

  std::vector<std::string> failed;
  StepResult result = ExtractWith([&](const WString& entry, StepError why) {
    failed.push_back(Utf16ToUtf8(entry) + ": " + StepErrorText(why));
  });
  EXPECT_EQ(result.error, StepError::kChecksumMismatch);
  EXPECT_EQ(result.failures, 2);
  const std::string why = StepErrorText(StepError::kChecksumMismatch);
  EXPECT_EQ(failed, (std::vector<std::string>{"d3\\深\\层\\f3.bin: " + why, "d1\\深\\层\\f9.bin: " + why}));
  for (int i = 0; i < 12; ++i) {
    const WString path = EntryDestination(install, items[i].name);
    if (i == 3 || i == 9)
      EXPECT_FALSE(PathExists(path)) << i;
    else
      EXPECT_EQ(ReadWholeFile(path), items[i].data) << i;
  }
  std::vector<int> expected;
  for (int i = 0; i < 12; ++i) expected.push_back(static_cast<int>(i / 12.0 * 45 + 50));
  EXPECT_EQ(progress, expected);
}

// The end record's count sizes what extraction allocates: a crafted one must neither throw nor
// ask for gigabytes, only be reported as a damaged archive.
TEST_F(ExtractPackageTest, CraftedZip64EntryCountIsReportedAsDamage) {
  ASSERT_TRUE(WriteWholeFile(archive, Zip64WithClaimedCount(1)));
  ASSERT_TRUE(Extract()) << "the fixture itself is a sound archive";
  EXPECT_EQ(ReadWholeFile(install + u"a.txt"), "zip64");
  fs::remove(fs::path(install + u"a.txt"));

  for (uint64_t claimed : {uint64_t{0xFFFFFFFF}, uint64_t{0x7FFFFFFF}, ~uint64_t{0}, uint64_t{2}}) {
    ASSERT_TRUE(WriteWholeFile(archive, Zip64WithClaimedCount(claimed)));
    StepResult result = ExtractWith();
    EXPECT_EQ(result.error, StepError::kArchiveDamaged) << claimed << ": " << StepErrorText(result.error);
    EXPECT_TRUE(progress.empty()) << claimed;
    EXPECT_TRUE(FolderNames(install).empty()) << claimed;
  }
}

// Entries whose file is already in place byte for byte are left out; everything else is written.
// The check reads the file: the same size with other bytes, a link or an empty file are written.
TEST_F(ExtractPackageTest, FilesAlreadyInPlaceAreLeftOut) {
  const WString installed = scratch.path + u"installed" + sep;
  ASSERT_TRUE(WriteWholeFile(installed + u"same.txt", "same bytes"));
  ASSERT_TRUE(WriteWholeFile(EntryDestination(installed, "d/深/层/same.bin"), std::string(300000, 's')));
  ASSERT_TRUE(WriteWholeFile(installed + u"changed.txt", "old bytes!"));
  ASSERT_TRUE(WriteWholeFile(installed + u"empty.txt", ""));
  ASSERT_TRUE(MakeZip(archive, {{"same.txt", "same bytes"},
                                {"d\\深/层\\same.bin", std::string(300000, 's')},
                                {"changed.txt", "new bytes!"},
                                {"empty.txt", ""},
                                {"new.txt", "new"}}));
  StepResult result = ExtractWith(nullptr, [&](const WString& name, const EntryFile& file) {
    return FileHasContent(installed + name, file.size, file.crc);
  });
  EXPECT_TRUE(result.Ok());
  EXPECT_EQ(result.items, 5);
  EXPECT_EQ(InstalledTree(), (std::vector<std::string>{"changed.txt", "empty.txt", "new.txt"}));
  EXPECT_EQ(progress.size(), 5u);
}

// 040000 in the mode marks a folder and 0100000 a regular file. Taken by its name alone, "bin"
// would become an empty file, and "bin/app" could not be created under it.
TEST_F(ExtractPackageTest, UnixFolderWithoutTrailingSlashIsAFolder) {
  ASSERT_TRUE(MakeZip(archive, {{"bin", "", 040755u << 16, true},
                                {"bin/app", "program", 0100755u << 16, true}}));
  EXPECT_TRUE(Extract());
  EXPECT_EQ(InstalledTree(), (std::vector<std::string>{"bin/", "bin/app"}));
  EXPECT_EQ(ReadWholeFile(install + u"bin" + sep + u"app"), "program");
}

TEST_F(ExtractPackageTest, NotAnArchiveIsReportedWithoutProgress) {
  ASSERT_TRUE(WriteWholeFile(archive, std::string(4096, 'n')));
  EXPECT_FALSE(Extract());
  EXPECT_TRUE(progress.empty());
  EXPECT_TRUE(FolderNames(install).empty());
  EXPECT_EQ(ExtractWith().error, StepError::kArchiveNotOpened);
  archive = scratch.path + u"missing.zip";
  EXPECT_FALSE(Extract());
}

TEST_F(ExtractPackageTest, OverlongNamesAreSkippedNotShortened) {
  // 264 characters: longer than any name taken from an archive. "d/" + 256: a name the platform
  // cannot hold under the install folder (one folder level too long on Linux, the whole path on
  // Windows).
  ASSERT_TRUE(MakeZip(archive, {{std::string(260, 'a') + ".txt", "1"},
                                {"d/" + std::string(256, 'b'), "2"},
                                {"kept.txt", "3"}}));
  EXPECT_FALSE(Extract());
  // No "d/" is left from the entry that could not be created, and no shortened name.
  EXPECT_EQ(InstalledTree(), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(progress, (std::vector<int>{50, 65, 80}));
}

}  // namespace
