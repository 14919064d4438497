/*
 * Turns the process's command line into InstallerOptions and builds the install folder path and
 * the usage text. ProgramArguments picks the source: a raw system line is cut up by
 * ArgumentsOfCommandLine, otherwise argv is converted word by word. The words then go to
 * ParseInstallerOptions, which stops at the first mistake or at the folder switch. The folder
 * prefixes are spelled out both in IsFolderSwitch and in the parser, so a new spelling has to go
 * into both.
 */
#include "app/installer_options.h"

#include "sys/command_line.h"

namespace {

// Folds A to Z only, so the result doesn't depend on the locale; other letters must match exactly.
char16_t LowerAscii16(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

bool EqualsNoCase(const WString& a, const char16_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (LowerAscii16(a[i]) != LowerAscii16(b[i])) return false;
  // Both texts must end together: "/SX" against "/S" leaves the loop at 2 with a character over,
  // so it is no match.
  return i == a.size() && !b[i];
}

// The value after `prefix` (compared without case) when `argument` starts with it.
bool TakeValue(const WString& argument, const char16_t* prefix, WString& value) {
  const WString start(prefix);
  // The length test comes first so that the slice has the full prefix length; `value` is untouched
  // on a mismatch.
  if (argument.size() < start.size() || !EqualsNoCase(argument.substr(0, start.size()), prefix))
    return false;
  // The value keeps its case and may be empty, as for a bare "/LOG=", so callers check for that.
  value = argument.substr(start.size());
  return true;
}

bool IsFolderSwitch(const WString& argument) {
  WString ignored;
  return TakeValue(argument, u"/D=", ignored) || TakeValue(argument, u"--dir=", ignored);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

WString TrimBlanks(const WString& text) {
  // Text of blanks only ends with first == last and gives an empty string.
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// A path that names its root: "C:\\", "C:/", "\\\\server" or "/".
bool IsAbsolute(const WString& path) {
  if (!path.empty() && (path[0] == u'/' || path[0] == u'\\')) return true;
  // A drive needs its separator: "C:" and "C:temp" are refused, since Windows resolves them
  // against that drive's current folder.
  return path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/') &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

}  // namespace

bool ParseInstallerOptions(const std::vector<WString>& arguments, InstallerOptions& options,
                           WString& error) {
  // Results of an earlier call are dropped; after a failure `options` still holds the switches
  // read before the mistake.
  options = InstallerOptions();
  error.clear();
  for (size_t i = 0; i < arguments.size(); ++i) {
    const WString& argument = arguments[i];
    WString value;
    if (EqualsNoCase(argument, u"/S") || EqualsNoCase(argument, u"--silent")) {
      options.silent = true;
    } else if (EqualsNoCase(argument, u"/?") || EqualsNoCase(argument, u"--help")) {
      options.help = true;
    } else if (TakeValue(argument, u"/LOG=", value) || TakeValue(argument, u"--log=", value)) {
      if (value.empty()) {
        error = argument + u": no file named";
        return false;
      }
      options.logPath = value;
    } else if (TakeValue(argument, u"/D=", value) || TakeValue(argument, u"--dir=", value)) {
      // The folder runs to the end of the line: words split off by the system belong to it.
      for (size_t j = i + 1; j < arguments.size(); ++j) value += u" " + arguments[j];
      // Words rejoined above get one space each: "/D=C:\\My" and "Apps" give "C:\\My Apps". A
      // value of blanks becomes empty here and fails the next test.
      value = TrimBlanks(value);
      if (!IsAbsolute(value)) {
        error = argument + u": the folder must be a full path";
        return false;
      }
      options.parentFolder = value;
      // The remaining words are already part of the folder; reading on would report them as
      // unknown switches.
      break;
    } else {
      error = argument + u": unknown switch";
      return false;
    }
  }
  return true;
}

std::vector<WString> ArgumentsOfCommandLine(const WString& commandLine) {
  // Find the first word outside quotes that is a folder switch; the line up to it splits as
  // usual, the rest is that one argument.
  bool quoted = false;
  // npos means no folder switch, and substr(0, npos) below then yields the whole line.
  size_t folderSwitch = WString::npos;
  for (size_t i = 0; i < commandLine.size(); ++i) {
    // Toggled before the test, so a word that opens with a quote counts as quoted and is left to
    // the usual splitting.
    if (commandLine[i] == u'"') quoted = !quoted;
    if (quoted || (i > 0 && !IsBlank(commandLine[i - 1]))) continue;
    // Position 0 belongs to the program name, which is never taken for a switch.
    if (i > 0 && IsFolderSwitch(commandLine.substr(i))) {
      folderSwitch = i;
      break;
    }
  }
  std::vector<WString> words = SplitCommandLine(commandLine.substr(0, folderSwitch));
  if (!words.empty()) words.erase(words.begin());
  // For `setup.exe /S /D=C:\\My Apps` the result is "/S" and "/D=C:\\My Apps".
  if (folderSwitch != WString::npos) words.push_back(TrimBlanks(commandLine.substr(folderSwitch)));
  return words;
}

std::vector<WString> ProgramArguments(int argc, char** argv) {
  WString line;
  if (GetRawCommandLine(line)) return ArgumentsOfCommandLine(line);
  std::vector<WString> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
  return arguments;
}

WString InstallDirUnder(const WString& parent, const WString& productKey) {
  // "/opt" with key "App" gives "/opt/App/"; a parent with any backslash, or with no separator at
  // all, gets backslashes.
  const char16_t separator =
      parent.find(u'\\') == WString::npos && parent.find(u'/') != WString::npos ? u'/' : u'\\';
  WString folder = parent;
  if (folder.empty() || (folder.back() != u'\\' && folder.back() != u'/')) folder += separator;
  return folder + productKey + separator;
}

// The switches and codes are written out by hand, so a change to the parser or to the exit codes
// must be repeated here.
WString UsageText() {
  // Short lines without columns: a message box wraps long ones and its font is proportional.
  return u"InstallPage [/S] [/LOG=FILE] [/D=FOLDER]\n"
         u"InstallPage [--silent] [--log=FILE] [--dir=FOLDER]\n"
         u"\n"
         u"/S, --silent\n"
         u"    install without a window; the product is not started\n"
         u"/D=FOLDER, --dir=FOLDER\n"
         u"    install into FOLDER's own product folder; last on the\n"
         u"    line, spaces need no quotes\n"
         u"/LOG=FILE, --log=FILE\n"
         u"    write the install log to FILE (UTF-8)\n"
         u"/?, --help\n"
         u"    show this text\n"
         u"\n"
         u"Exit codes:\n"
         u"0 installed\n"
         u"1 download failed\n"
         u"2 package damaged\n"
         u"3 could not write the install folder or the records;\n"
         u"    the previous version is kept\n"
         u"4 another installer is running (with /S)\n"
         u"5 usage error\n"
         u"6 installed, but a shortcut or a registration failed\n"
         u"7 the wizard was left before the installation finished\n"
         u"8 no window could be opened\n";
}
