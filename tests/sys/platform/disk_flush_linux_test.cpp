#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sys/disk_flush.h"
#include "sys/file_system.h"

namespace {

namespace fs = std::filesystem;

constexpr long kExt4Magic = 0xEF53;

// How the file's extents stand, by the flags FIEMAP reports (without syncing the file first):
// delayed allocation means the data has not even been given blocks yet; unwritten means its
// blocks are given but not yet written.
struct ExtentState {
  bool any = false;
  bool delayed = false;
  bool unwritten = false;
};

ExtentState StateOf(const std::string& path) {
  ExtentState state;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return state;
  std::vector<char> buffer(sizeof(fiemap) + 64 * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_start = 0;
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = 64;
  if (ioctl(fd, FS_IOC_FIEMAP, map) == 0) {
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      state.any = true;
      state.delayed = state.delayed || (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_DELALLOC);
      state.unwritten = state.unwritten || (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_UNWRITTEN);
    }
  }
  close(fd);
  return state;
}

struct FlushCase {
  const char* name;
  bool flushing;
  bool delayedAfterClose;  // the file was closed with its data not yet given blocks
  bool pendingAfterFlush;  // FlushToDisk returned with the data still not on the disk
};
void PrintTo(const FlushCase& c, std::ostream* out) { *out << c.name; }

class DiskFlushLinuxTest : public ::testing::TestWithParam<FlushCase> {
 protected:
  void SetUp() override {
    folder = fs::current_path() / ("disk-flush-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    SetDiskFlushing(true);
    fs::remove_all(folder);
  }
  fs::path folder;
};

// On ext4 (delayed allocation, like the volumes products are installed on) a file just written
// has no blocks, and a power cut can leave it empty even once its name is on the disk. A file
// NewFile closes is already on its way (its blocks given), and FlushToDisk leaves nothing pending;
// with flushing off (the benchmark's setting) both are left to the system.
TEST_P(DiskFlushLinuxTest, NewFilesSetOffAtCloseAndAreOnTheDiskAfterTheFlush) {
  struct statfs volume;
  ASSERT_EQ(statfs(folder.c_str(), &volume), 0);
  if (volume.f_type != kExt4Magic)
    GTEST_SKIP() << folder << " is not on ext4, whose delayed allocation this test reads";
  const FlushCase& c = GetParam();
  SetDiskFlushing(c.flushing);
  const std::string path = (folder / "staged.bin").string();
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  NewFile file;
  ASSERT_TRUE(file.Create(Utf8ToUtf16(path), 0, 0644));
  ASSERT_TRUE(file.Write(data.data(), data.size()));
  ASSERT_TRUE(file.Close());

  const ExtentState closed = StateOf(path);
  ASSERT_TRUE(closed.any);
  EXPECT_EQ(closed.delayed, c.delayedAfterClose);

  ASSERT_TRUE(FlushToDisk(Utf8ToUtf16(folder.string() + "/"), {u"staged.bin"}));
  const ExtentState flushed = StateOf(path);
  EXPECT_EQ(flushed.delayed || flushed.unwritten, c.pendingAfterFlush);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiskFlushLinuxTest,
                         ::testing::Values(FlushCase{"flushing", true, false, false},
                                           FlushCase{"flushing_off", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
