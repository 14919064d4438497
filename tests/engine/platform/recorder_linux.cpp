// Test program: records how it was started (arguments, working folder, user, the test's own
// QH_TEST_ variables) next to itself.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  // In this mode the process only stays alive for a minute and writes no record;
  // RunningProgram::Start relies on it.
  if (argc > 1 && std::string(argv[1]) == "sleep") {
    sleep(60);
    return 0;
  }
  char exe[PATH_MAX] = {};
  // readlink adds no terminator, so the length it returns marks the end of the path.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return 1;
  std::string folder = std::string(exe, static_cast<size_t>(n));
  folder = folder.substr(0, folder.rfind('/')) + "/records";
  mkdir(folder.c_str(), 0777);
  std::string text;
  for (int i = 0; i < argc; ++i) text += std::string(i ? " " : "cmd=") + argv[i];
  text += "\n";
  // One line per argument keeps the boundaries that the space-joined cmd line loses: "a b" and
  // "a", "b" look alike there.
  for (int i = 1; i < argc; ++i) text += std::string("arg=") + argv[i] + "\n";
  char cwd[PATH_MAX] = {};
  text += std::string("cwd=") + (getcwd(cwd, sizeof cwd) ? cwd : "") + "\n";
  text += "user=" + std::to_string(getuid()) + ":" + std::to_string(getgid()) + "\n";
  const char* home = getenv("HOME");
  text += std::string("home=") + (home ? home : "") + "\n";
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QH_TEST_", 8) == 0) text += std::string("env.") + *e + "\n";
  std::string file = folder + "/" + std::to_string(getpid()) + ".txt";
  // Written under another name and renamed when complete, so a .txt file never holds half a
  // record.
  FILE* out = std::fopen((file + ".part").c_str(), "w");
  if (!out) return 1;
  std::fputs(text.c_str(), out);
  std::fclose(out);
  return std::rename((file + ".part").c_str(), file.c_str()) == 0 ? 0 : 1;
}
