/*
 * Compares the embedded CA bundle with the fixture file it must equal.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "net/trust_settings.h"

namespace {

TEST(TrustEmbeddingTest, AuthoritiesArriveByteForByte) {
  std::ifstream in(QH_CA_FIXTURE, std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream file;
  file << in.rdbuf();
  const std::string embedded(reinterpret_cast<const char*>(kEmbeddedCaPem), kEmbeddedCaPemSize);
  EXPECT_EQ(embedded, file.str());
  // The zero after the counted bytes lets the array also be read as a C string.
  EXPECT_EQ(kEmbeddedCaPem[kEmbeddedCaPemSize], 0);
}

}  // namespace
