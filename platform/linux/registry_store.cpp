#include "platform/linux/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/linux/whole_file.h"
#include "sys/environment.h"

namespace registry_store {
namespace {

constexpr char kHeader[] = "QHREG1";

std::string Escape(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c <= 0x20 || c == '%' || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out.empty() ? "%" : out;  // a lone "%" stands for empty text
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  if (text == "%") return true;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi << 4 | lo);
    i += 2;
  }
  return true;
}

// Only absolute folders count: a relative one would depend on the current folder. Without a home
// there is no store at all rather than one in a folder that other users share.
std::string StoreFolder(RegistryHive hive) {
  auto absolute = [](const char* path) { return path && path[0] == '/'; };
  if (const char* root = std::getenv("QH_REGISTRY_ROOT"); root && *root) return root;
  if (hive == RegistryHive::kLocalMachine) return "/var/lib/qinghe-registry";
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); absolute(config))
    return std::string(config) + "/qinghe-registry";
  if (const char* home = std::getenv("HOME"); absolute(home))
    return std::string(home) + "/.config/qinghe-registry";
  return std::string();
}

// Reads the hive file; a missing file is an empty hive. `whole` tells whether every line was
// understood: only such a hive may be written back, or the next write would drop the rest.
bool Load(const std::string& file, Hive& hive, bool& whole) {
  whole = false;
  if (file.empty()) return false;
  std::string text;
  if (!ReadWholeNativeFile(file, text)) {
    whole = errno == ENOENT;
    return whole;
  }
  whole = Parse(text, hive);
  return true;
}

// The new text goes to a fresh file of a unique name beside the hive (never a fixed name that
// someone could have planted a link at), then replaces the hive in one rename, flushed.
bool SaveAtomically(const std::string& file, const Hive& hive) {
  std::string temp = file + ".XXXXXX";
  std::string text = Serialise(hive);
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0644) == 0 &&
            write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), file.c_str()) == 0) {
    // The rename itself is on the disk only once the folder is.
    const std::string parent = file.substr(0, file.rfind('/'));
    const int folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      fsync(folder);
      close(folder);
    }
    return true;
  }
  unlink(temp.c_str());
  return false;
}

// Runs `change` on the hive under the writers' lock and saves the result when it returns true.
template <typename F>
bool Modify(RegistryHive which, F change) {
  std::string file = HiveFile(which);
  if (file.empty() || !CreateFolder(Utf8ToUtf16(file.substr(0, file.rfind('/'))))) return false;
  int lock = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
  if (lock < 0) return false;
  bool ok = false;
  if (flock(lock, LOCK_EX) == 0) {
    Hive hive;
    bool whole = false;
    ok = Load(file, hive, whole) && whole && change(hive) && SaveAtomically(file, hive);
  }
  close(lock);  // releases the lock
  return ok;
}

}  // namespace

std::string LowerAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string NormalisePath(const std::string& path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out.append(path, start, end - start);
    }
    start = end + 1;
  }
  return out;
}

std::string HiveFile(RegistryHive hive) {
  std::string folder = StoreFolder(hive);
  if (folder.empty()) return folder;
  return folder + (hive == RegistryHive::kLocalMachine ? "/hklm.reg" : "/hkcu.reg");
}

bool Parse(const std::string& text, Hive& hive) {
  hive.clear();
  if (text.empty()) return true;
  const std::vector<std::string> lines = SplitByDelimiter(text, "\n");
  if (lines[0] != kHeader) return false;
  Key* current = nullptr;
  bool whole = true;
  for (size_t i = 1; i < lines.size(); ++i) {
    // "K NAME" or "V NAME TYPE DATA", the texts escaped, the type in decimal.
    const std::vector<std::string> fields = Tokenize(lines[i], kBlanks);
    auto field = [&fields](size_t n) { return n < fields.size() ? fields[n] : std::string(); };
    std::string decoded, bytes;
    uint32_t type = 0;
    if (field(0) == "K" && fields.size() <= 2 && Unescape(field(1), decoded)) {
      Key& key = hive[LowerAscii(decoded)];
      key.path = decoded;
      current = &key;
    } else if (field(0) == "V" && current && fields.size() == 4 && Unescape(field(1), decoded) &&
               ParseDecimal32(field(2), type) && Unescape(field(3), bytes)) {
      current->values[LowerAscii(decoded)] = Value{decoded, type, bytes};
    } else {
      whole = false;
    }
  }
  return whole && text.back() == '\n';  // a last line without its end was cut short
}

std::string Serialise(const Hive& hive) {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [lower, key] : hive) {
    out += "K " + Escape(key.path) + "\n";
    for (const auto& [lowerName, value] : key.values)
      out += "V " + Escape(value.name) + " " + std::to_string(value.type) + " " + Escape(value.data) + "\n";
  }
  return out;
}

ReadResult Read(RegistryHive which, const std::string& path, const std::string& name, Value& value) {
  Hive hive;
  std::string normal = NormalisePath(path);
  bool whole = false;
  if (!Load(HiveFile(which), hive, whole)) return ReadResult::kNoKey;
  auto key = hive.find(LowerAscii(normal));
  if (key == hive.end()) return normal.empty() ? ReadResult::kNoValue : ReadResult::kNoKey;
  auto found = key->second.values.find(LowerAscii(name));
  if (found == key->second.values.end()) return ReadResult::kNoValue;
  value = found->second;
  return ReadResult::kFound;
}

bool Write(RegistryHive which, const std::string& path, const Value& value) {
  std::string normal = NormalisePath(path);
  return Modify(which, [&](Hive& hive) {
    // Create each level of the path, keeping the spelling of levels that exist.
    for (size_t end = 0; end != std::string::npos;) {
      end = normal.find('\\', end + 1);
      std::string level = normal.substr(0, end);
      Key& key = hive[LowerAscii(level)];
      if (key.path.empty()) key.path = level;
    }
    Key& key = hive[LowerAscii(normal)];
    auto found = key.values.find(LowerAscii(value.name));
    if (found == key.values.end())
      key.values[LowerAscii(value.name)] = value;
    else
      found->second = Value{found->second.name, value.type, value.data};
    return true;
  });
}

bool DeleteValue(RegistryHive which, const std::string& path, const std::string& name) {
  Value existing;
  if (Read(which, path, name, existing) != ReadResult::kFound) return true;
  const std::string lower = LowerAscii(NormalisePath(path));
  return Modify(which, [&](Hive& hive) {
    auto key = hive.find(lower);
    if (key != hive.end()) key->second.values.erase(LowerAscii(name));
    return true;
  });
}

bool DeleteTree(RegistryHive which, const std::string& path) {
  std::string lower = LowerAscii(NormalisePath(path));
  if (lower.empty()) return false;
  return Modify(which, [&](Hive& hive) {
    for (auto it = hive.begin(); it != hive.end();) {
      bool below = it->first == lower || it->first.compare(0, lower.size() + 1, lower + "\\") == 0;
      it = below ? hive.erase(it) : std::next(it);
    }
    return true;
  });
}

}  // namespace registry_store
