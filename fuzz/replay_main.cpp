// Replays fuzz inputs without libFuzzer: each file given on the command line (every file of a
// folder given) as it is, then a fixed set of mutations of it (truncations, byte flips, inserted
// syntax characters), so that every build, the sanitizer build and the Windows one included,
// exercises the target on each run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

bool ReadBytes(const std::string& file, std::string& bytes) {
  std::ifstream in(std::filesystem::u8path(file), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The files named: a folder stands for its files, in name order.
std::vector<std::string> InputFiles(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::u8path(argv[i]);
    if (!std::filesystem::is_directory(path, error)) {
      files.push_back(argv[i]);
      continue;
    }
    std::vector<std::string> inFolder;
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
      if (entry.is_regular_file(error)) inFolder.push_back(entry.path().u8string());
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const char kSyntax[] = "<>/='\" ,-0123456789&;\n";
  int runs = 0;
  const std::vector<std::string> files = InputFiles(argc, argv);
  if (files.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 1;
  }
  for (const std::string& file : files) {
    std::string input;
    if (!ReadBytes(file, input)) {
      std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
      return 1;
    }
    Run(input);
    ++runs;
    uint32_t seed = 2166136261u;
    for (unsigned char c : input) seed = (seed ^ c) * 16777619u;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int m = 0; m < 60 && !input.empty(); ++m) {
      std::string mutated = input;
      size_t at = next() % mutated.size();
      switch (m % 4) {
        case 0: mutated.resize(at); break;
        case 1: mutated[at] = static_cast<char>(mutated[at] ^ (1u << (next() % 8))); break;
        case 2: mutated.insert(at, 1, kSyntax[next() % (sizeof kSyntax - 1)]); break;
        case 3: mutated.erase(at, 1 + next() % 8); break;
      }
      Run(mutated);
      ++runs;
    }
  }
  std::printf("replayed %d inputs\n", runs);
  return 0;
}
