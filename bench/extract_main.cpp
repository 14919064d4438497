// bench_extract ARCHIVE FOLDER: unpacks ARCHIVE into FOLDER with ExtractPackage, as the install
// worker does (progress posted per entry), and prints its own peak memory.
#include <cstdio>
#include <string>

#include "bench/peak_memory.h"
#include "engine/extract_package.h"
#include "sys/file_system.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_extract ARCHIVE FOLDER\n");
    return 2;
  }
  long posted = 0;
  WString folder = Utf8ToUtf16(argv[2]);
  if (folder.back() != u'/') folder += u'/';
  ExtractOptions options;
  options.staging = folder;
  options.progress = [&](int, int) { ++posted; };
  const bool whole = ExtractPackage(Utf8ToUtf16(argv[1]), options).Ok();
  std::printf("entries: %ld\nwhole: %d\npeak_rss_kb: %ld\n", posted, whole ? 1 : 0, PeakResidentKb());
  return whole ? 0 : 1;
}
