/*
 * Checks how signature text, configured keys and a package's prehash combine into a verdict,
 * working on files from the folder that QH_SIGNATURE_FIXTURES names. The central test sends each
 * table row through ParseSigningKeys, Prehash and VerifyPackageSignature, then reads the same
 * signature with ReadPackageSignature, which never sees the package, and compares the two answers.
 * Some bad signatures are fixtures of their own, others are edited in memory from the good one.
 * The remaining tests cover malformed key lists, hashing in pieces against hashing a file, and the
 * order of version numbers.
 */
#include "engine/package_signature.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "sys/open_file.h"

namespace {

// The files tests/engine/make-signatures made with minisign for this run.
std::string Fixture(const std::string& name) {
  // Without the variable the current folder is tried. A file that cannot be opened fails the
  // running test by name, but the helper still returns, with an empty string.
  const char* dir = std::getenv("QH_SIGNATURE_FIXTURES");
  std::string text;
  std::FILE* file = OpenFile(Utf8ToUtf16(std::string(dir ? dir : ".") + "/" + name), "rb");
  EXPECT_TRUE(file) << name;
  if (!file) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

std::string KeyText(const std::string& name) {
  // The line end has to go because callers join the key with ", " and a second key, or append
  // characters to it.
  std::string text = Fixture(name + ".pub");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::array<unsigned char, 64> Prehash(const std::string& bytes) {
  PackagePrehash hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.Finish();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // Text that is not found fails here by name; otherwise the unedited signature would go on and
  // the row would fail with a misleading message. Only the first occurrence is replaced.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string WithCrlf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// One character of the signature line changed: at `column`, into `to` (or into another base64
// digit when `to` is 0). Column 50 lies past the algorithm and the key id.
std::string SignatureCharChanged(std::string text, size_t column = 50, char to = 0) {
  // The column counts from the start of the second line, right after the first line feed. An 'A'
  // becomes 'B' and any other character becomes 'A', so the text differs whatever the run's random
  // key produced.
  const size_t at = text.find('\n') + 1 + column;
  text[at] = to ? to : text[at] == 'A' ? 'B' : 'A';
  return text;
}

TEST(PackageSignature, AcceptsOnlyAValidSignatureByAConfiguredKeyOverThisPackage) {
  const std::string package = Fixture("package.bin");
  std::string flipped = package;
  // Flips the lowest bit of the middle byte. The length stays the same, so only the content can
  // give the change away.
  flipped[flipped.size() / 2] ^= 0x01;
  const std::string good = Fixture("good.minisig");
  struct Case {
    const char* name;
    std::string keys;
    std::string signature;
    std::string package;
    const char* reason;  // null: accepted
    const char* version;
  } cases[] = {
      {"good", KeyText("a"), good, package, nullptr, "1.25.7.0"},
      {"CRLF line ends", KeyText("a"), WithCrlf(good), package, nullptr, "1.25.7.0"},
      {"tab-separated fields", KeyText("a"), Fixture("tabs.minisig"), package, nullptr, "3.1"},
      {"two keys, signed by the second", KeyText("a") + ", " + KeyText("b"),
       Fixture("by-b.minisig"), package, nullptr, "2.0"},
      {"another key", KeyText("b"), good, package, "unknown key", nullptr},
      {"one flipped byte of the package", KeyText("a"), good, flipped, "does not match", nullptr},
      {"the comment edited", KeyText("a"),
       Replaced(good, "version:1.25.7.0", "version:9.25.7.0"), package,
       "the signature or its trusted comment was changed", nullptr},
      {"the signature edited", KeyText("a"), SignatureCharChanged(good), package,
       "the signature or its trusted comment was changed", nullptr},
      {"legacy unhashed form", KeyText("a"), Fixture("legacy.minisig"), package, "legacy", nullptr},
      {"empty", KeyText("a"), "", package, "empty", nullptr},
      {"huge", KeyText("a"), good + std::string(kMaxSignatureFileSize, '\n'), package, "too large",
       nullptr},
      {"a line missing", KeyText("a"), good.substr(0, good.rfind("trusted comment")), package,
       "minisign's format", nullptr},
      {"not base64", KeyText("a"), SignatureCharChanged(good, 20, '*'), package, "minisign's format",
       nullptr},
      {"no product", KeyText("a"), Fixture("no-product.minisig"), package, "no single product",
       nullptr},
      {"two products", KeyText("a"), Fixture("two-products.minisig"), package, "no single product",
       nullptr},
      {"no version", KeyText("a"), Fixture("no-version.minisig"), package, "no valid version",
       nullptr},
      {"unparsable version", KeyText("a"), Fixture("bad-version.minisig"), package,
       "no valid version", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SigningKey> keys;
    std::string reason;
    // The keys of every row are well formed, so a failure here ends the test instead of passing
    // for a refused signature.
    ASSERT_TRUE(ParseSigningKeys(c.keys, keys, reason)) << reason;
    SignedRelease release;
    const bool valid = VerifyPackageSignature(c.signature, keys, Prehash(c.package), release, reason);
    if (!c.reason) {
      EXPECT_TRUE(valid) << reason;
      EXPECT_EQ(release.product, "demo");
      EXPECT_EQ(release.version, c.version);
    } else {
      EXPECT_FALSE(valid);
      // The table holds only a telling fragment of each message, so the wording around it may
      // change without touching the rows.
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    // Read before the package arrives, the file gives the same verdict, but for the package's own
    // bytes.
    PackageSignature parsed;
    std::string early;
    const bool readable = ReadPackageSignature(c.signature, keys, parsed, early);
    // In the flipped-byte row the full check fails while c.package differs from package, so the
    // early read must still succeed. In the other refused rows the packages are equal and both
    // calls must refuse.
    EXPECT_EQ(readable, valid || c.package != package) << early;
    if (!readable) {
      // Both ways of reading must also give the same message, not merely both fail.
      EXPECT_EQ(early, reason);
    } else if (valid) {
      EXPECT_EQ(parsed.release.version, release.version);
    }
  }
}

TEST(PackageSignature, RefusesKeysThatAreNotMinisignEd25519Keys) {
  std::string key = KeyText("a");
  std::vector<SigningKey> keys;
  std::string reason;
  // In turn: the first character missing, four base64 digits too many, a text that is not base64,
  // and a good key followed by a bad one, which shows that a single bad entry refuses the whole
  // list.
  for (const std::string& bad : {key.substr(1), key + "AAAA", std::string("RWnot base64"),
                                 key + ",nonsense"}) {
    EXPECT_FALSE(ParseSigningKeys(bad, keys, reason)) << bad;
    EXPECT_FALSE(reason.empty());
  }
  // Blank entries are no error: a list of only spaces and a comma parses into no keys at all.
  EXPECT_TRUE(ParseSigningKeys(" , ", keys, reason));
  EXPECT_TRUE(keys.empty());
}

TEST(PackageSignature, PrehashOfFileMatchesTheStreamedOne) {
  const char* dir = std::getenv("QH_SIGNATURE_FIXTURES");
  std::array<unsigned char, 64> whole{};
  ASSERT_TRUE(PrehashOfFile(Utf8ToUtf16(std::string(dir) + "/package.bin"), whole));
  const std::string package = Fixture("package.bin");
  PackagePrehash pieces;
  // The odd piece size makes the cuts fall away from any power-of-two block boundary, and the
  // minimum shortens the last piece: 10000 bytes would go in as 7777 and 2223.
  for (size_t at = 0; at < package.size(); at += 7777)
    pieces.Update(package.data() + at, std::min<size_t>(7777, package.size() - at));
  EXPECT_EQ(pieces.Finish(), whole);
  EXPECT_FALSE(PrehashOfFile(Utf8ToUtf16(std::string(dir) + "/missing.bin"), whole));
}

TEST(PackageSignature, VersionsCompareByTheirNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {{"1.25.7.0", "1.25.7.0", 0}, {"1.25.7", "1.25.7.0", 0},   {"1.9", "1.10", -1},
               {"2.0.0.0", "1.99.99.99", 1}, {"1.25.7.1", "1.25.7", 1}, {"0010.1", "10.1", 0}};
  for (const Case& c : cases) {
    std::vector<uint32_t> a, b;
    ASSERT_TRUE(ParseVersion(c.a, a) && ParseVersion(c.b, b)) << c.a << " " << c.b;
    const int order = CompareVersions(a, b);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
  }
  std::vector<uint32_t> parts;
  // Empty parts at either end or in the middle, letters, nine parts, and a ten-digit number. That
  // number would still fit into uint32_t, so the accepted range is narrower than the type.
  for (const char* bad : {"", "1.", ".1", "1..2", "1.x", "v1", "1.2.3.4.5.6.7.8.9", "1234567890"})
    EXPECT_FALSE(ParseVersion(bad, parts)) << bad;
}

}  // namespace
