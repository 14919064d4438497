// Without a runtime folder the lock goes into qh-runtime-UID in the temporary folder, a name any
// user can take first. A folder there that is not the user's own private one must not switch the
// guard off: the lock then goes into the user's cache folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sys/single_instance.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 12345;  // no account has it
constexpr char16_t kLockName[] = u"QHPdfC_MutexA";

enum class Squat { kNone, kOtherUser, kLink, kOpenMode };

struct Case {
  const char* name;
  Squat squat;
  bool needsRoot;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The environment a root installer started by sudo has: no XDG_RUNTIME_DIR; the temporary and
// cache folders point into the case's own folder.
class SingleInstanceFallbackTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qh-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
      const char* value = std::getenv(name);
      saved.push_back({name, value ? value : "", value != nullptr});
    }
    setenv("TMPDIR", base.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(mkdir((base + "/cache").c_str(), 0700), 0);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
  }
  void TearDown() override {
    for (const Saved& s : saved) {
      if (s.set) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }

  std::string Fallback() const { return base + "/qh-runtime-" + std::to_string(geteuid()); }

  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved;
  std::string base;
};

TEST_P(SingleInstanceFallbackTest, SquattedFolderKeepsTheGuard) {
  const Case& c = GetParam();
  if (c.needsRoot && geteuid() != 0)
    GTEST_SKIP() << "needs root to give a folder to another user (uid " << kOtherUser << ")";
  struct stat st;
  if (stat(("/run/user/" + std::to_string(geteuid())).c_str(), &st) == 0)
    GTEST_SKIP() << "/run/user/" << geteuid() << " exists: the lock goes there, not to the fallback";
  const std::string fallback = Fallback();
  const std::string squatted = base + "/squatted";  // what the squatter's folder holds afterwards
  switch (c.squat) {
    case Squat::kNone: break;
    case Squat::kOtherUser:
      ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
      ASSERT_EQ(chown(fallback.c_str(), kOtherUser, kOtherUser), 0);
      break;
    case Squat::kLink:
      ASSERT_EQ(mkdir(squatted.c_str(), 0700), 0);
      ASSERT_EQ(symlink(squatted.c_str(), fallback.c_str()), 0);
      break;
    case Squat::kOpenMode:
      ASSERT_EQ(mkdir(fallback.c_str(), 0700), 0);
      ASSERT_EQ(chmod(fallback.c_str(), 0777), 0);
      break;
  }

  SingleInstance first, second;
  ASSERT_TRUE(first.Acquire(kLockName));
  EXPECT_FALSE(second.Acquire(kLockName)) << "the guard is off";
  const std::string lockFile = std::string("/QHPdfC_MutexA.lock");
  if (c.squat == Squat::kNone) {
    EXPECT_TRUE(fs::exists(fallback + lockFile));
  } else {
    EXPECT_TRUE(fs::exists(base + "/cache/qh-runtime" + lockFile));
    // Nothing went into the squatter's folder.
    EXPECT_TRUE(fs::is_empty(c.squat == Squat::kLink ? squatted : fallback));
  }
  first.Release();
  EXPECT_TRUE(second.Acquire(kLockName));
}

INSTANTIATE_TEST_SUITE_P(
    Fallback, SingleInstanceFallbackTest,
    ::testing::Values(Case{"NotSquatted", Squat::kNone, false},
                      Case{"OtherUsersFolder", Squat::kOtherUser, true},
                      Case{"LinkToAFolder", Squat::kLink, false},
                      Case{"FolderOpenToOthers", Squat::kOpenMode, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
