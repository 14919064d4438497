// Replays fuzz inputs without libFuzzer: each file given on the command line as it is, then a
// fixed set of mutations of it (truncations, byte flips, inserted syntax characters), so the
// sanitizer build exercises the target on every run.
#include <cstdint>
#include <cstdio>
#include <string>

#include "ui/resource/file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace

int main(int argc, char** argv) {
  const char kSyntax[] = "<>/='\" ,-0123456789&;\n";
  int runs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string input;
    if (!ui::ReadFileBytes(argv[i], input)) {
      std::fprintf(stderr, "replay: cannot read %s\n", argv[i]);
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
