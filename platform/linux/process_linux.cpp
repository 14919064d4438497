// Starting programs on Linux: a double fork, so that no child is left for the installer to reap,
// with a close-on-exec pipe that tells whether the program really started.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/native_path.h"
#include "platform/linux/own_environment.h"
#include "sys/command_line.h"
#include "sys/process.h"

namespace {

// Who the program runs as when not as the installer itself.
struct Account {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Between fork and exec only async-signal-safe calls: everything is prepared beforehand.
// `environment` is the program's whole environment.
bool Spawn(const std::string& program, std::vector<std::string> args, const std::string& folder,
           const Account* account, std::vector<std::string> environment) {
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> env = Pointers(environment);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  if (child == 0) {
    close(pipeFds[0]);
    int error = 0;
    pid_t grandchild = fork();
    if (grandchild < 0) {
      error = errno;
      ssize_t ignored = write(pipeFds[1], &error, sizeof error);
      (void)ignored;
      _exit(127);
    }
    if (grandchild == 0) {
      setsid();
      if (account && (setgroups(account->groups.size(), account->groups.data()) != 0 ||
                      setgid(account->gid) != 0 || setuid(account->uid) != 0)) {
        error = errno;
      } else if (!folder.empty() && chdir(folder.c_str()) != 0) {
        error = errno;
      } else {
        execve(program.c_str(), argv.data(), env.data());
        error = errno;
      }
      ssize_t ignored = write(pipeFds[1], &error, sizeof error);
      (void)ignored;
      _exit(127);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = read(pipeFds[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(pipeFds[0]);
  return n == 0;  // closed by a successful exec
}

bool SpawnWithParameters(const WString& program, const WString& parameters, const WString& folder) {
  std::vector<std::string> args{NativePath(program)};
  for (const WString& arg : SplitCommandLine(parameters)) args.push_back(Utf16ToUtf8(arg));
  return Spawn(args[0], args, NativePath(folder), nullptr, InheritedEnvironment());
}

// Whom a program started "as the desktop user" runs as.
enum class DesktopUser {
  kInstaller,   // no one else named: the installer's own account
  kResolved,    // the sudo or pkexec user, in `account` and `environment`
  kUnresolved,  // someone is named but cannot be resolved: start nothing rather than run as root
};

// The passwd entry of `uid`, with a buffer that grows while the lookup asks for more.
bool LookUpUser(uid_t uid, struct passwd& pw, std::vector<char>& buffer) {
  struct passwd* found = nullptr;
  for (size_t size = 16384; size <= (size_t{1} << 24); size *= 2) {
    buffer.resize(size);
    int error = getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found);
    if (error != ERANGE) return error == 0 && found;
  }
  return false;
}

// The desktop user a root installer was started for, from sudo or pkexec.
DesktopUser FindDesktopUser(Account& account, std::vector<std::string>& environment) {
  if (geteuid() != 0) return DesktopUser::kInstaller;
  const char* id = std::getenv("PKEXEC_UID");
  if (!id || !*id) id = std::getenv("SUDO_UID");
  if (!id || !*id) return DesktopUser::kInstaller;
  if (*id < '0' || *id > '9') return DesktopUser::kUnresolved;
  char* end = nullptr;
  errno = 0;
  unsigned long long uid = std::strtoull(id, &end, 10);
  if (*end || errno == ERANGE || uid >= static_cast<uid_t>(-1)) return DesktopUser::kUnresolved;
  if (uid == 0) return DesktopUser::kInstaller;  // root for root

  struct passwd pw;
  std::vector<char> buffer;
  if (!LookUpUser(static_cast<uid_t>(uid), pw, buffer)) return DesktopUser::kUnresolved;
  account.uid = pw.pw_uid;
  account.gid = pw.pw_gid;
  int count = 64;
  account.groups.resize(static_cast<size_t>(count));
  if (getgrouplist(pw.pw_name, pw.pw_gid, account.groups.data(), &count) < 0) {
    // Too small: `count` now holds the size needed. Never start with a half-filled list.
    account.groups.resize(static_cast<size_t>(count));
    if (getgrouplist(pw.pw_name, pw.pw_gid, account.groups.data(), &count) < 0)
      return DesktopUser::kUnresolved;
  }
  account.groups.resize(static_cast<size_t>(count));

  // The installer's environment (display, locale) with the user's identity in place of root's.
  const std::string runtime = "/run/user/" + std::to_string(uid);
  struct stat st;
  const bool hasRuntime = stat(runtime.c_str(), &st) == 0;
  for (std::string& entry : InheritedEnvironment()) {
    std::string name = entry.substr(0, entry.find('='));
    if (name == "HOME" || name == "USER" || name == "LOGNAME" || name == "SHELL" || name == "MAIL" ||
        name == "SUDO_USER" || name == "SUDO_UID" || name == "SUDO_GID" || name == "SUDO_COMMAND" ||
        name == "PKEXEC_UID" || (name == "XDG_RUNTIME_DIR" && hasRuntime))
      continue;
    environment.push_back(std::move(entry));
  }
  environment.push_back(std::string("HOME=") + pw.pw_dir);
  environment.push_back(std::string("USER=") + pw.pw_name);
  environment.push_back(std::string("LOGNAME=") + pw.pw_name);
  environment.push_back(std::string("SHELL=") + pw.pw_shell);
  if (hasRuntime) environment.push_back("XDG_RUNTIME_DIR=" + runtime);
  return DesktopUser::kResolved;
}

}  // namespace

bool RunHiddenCommand(const WString& commandLine, const WString& applicationName,
                      const WString& workingFolder) {
  std::vector<std::string> args;
  for (const WString& arg : SplitCommandLine(commandLine)) args.push_back(Utf16ToUtf8(arg));
  std::string program = applicationName.empty() ? (args.empty() ? "" : NativePath(Utf8ToUtf16(args[0])))
                                                : NativePath(applicationName);
  if (program.empty()) return false;
  if (args.empty()) args.push_back(program);
  return Spawn(program, args, NativePath(workingFolder), nullptr, InheritedEnvironment());
}

bool ShellOpenProgram(const WString& program, const WString& parameters) {
  SpawnWithParameters(program, parameters, WString());
  return true;
}

void ShellOpenHidden(const WString& program, const WString& parameters) {
  SpawnWithParameters(program, parameters, WString());
}

bool DllRegistrationAvailable() { return false; }

bool RegisterDllSilently(const WString&) { return false; }

bool LaunchAsDesktopUser(const WString& program, const WString& workingFolder) {
  const std::string path = NativePath(program);
  Account account;
  std::vector<std::string> environment;
  switch (FindDesktopUser(account, environment)) {
    case DesktopUser::kResolved:
      return Spawn(path, {path}, NativePath(workingFolder), &account, std::move(environment));
    case DesktopUser::kInstaller:
      return Spawn(path, {path}, NativePath(workingFolder), nullptr, InheritedEnvironment());
    case DesktopUser::kUnresolved:
      break;
  }
  return false;
}
