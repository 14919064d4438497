#pragma once
#include <vector>

#include "engine/exit_code.h"
#include "sys/text.h"

// What the command line asks for. Switch names are matched without regard to ASCII case:
//   /S, --silent          install without a window
//   /D=FOLDER, --dir=FOLDER   the parent folder of the installation; the product's own folder is
//                         made in it. It is the last argument and takes everything after "=" to
//                         the end of the line, spaces included, without quotes.
//   /LOG=FILE, --log=FILE     write the install log to FILE
//   /?, --help            show the usage text
// Anything else is a usage error.
struct InstallerOptions {
  bool silent = false;
  bool help = false;
  WString parentFolder;  // empty: the default place
  WString logPath;       // empty: no log
};

// Parses the arguments after the program name. False for a usage error, with the offending
// argument (or what is wrong) in `error`.
bool ParseInstallerOptions(const std::vector<WString>& arguments, InstallerOptions& options,
                           WString& error);

// The arguments after the program name of a whole Windows command line (the first word is the
// program). A "/D=" or "--dir=" word outside quotes takes the rest of the line as it stands, so a
// folder with spaces needs no quotes.
std::vector<WString> ArgumentsOfCommandLine(const WString& commandLine);

// The arguments after the program name: from the system's own command line where it keeps one
// (so "/D=" keeps its spaces exactly), else main's argv (UTF-8).
std::vector<WString> ProgramArguments(int argc, char** argv);

// The installation folder for a parent given on the command line: the parent, a separator unless
// it ends with one, the product key and a separator (of the parent's style: "/" when it uses only
// "/", else "\\").
WString InstallDirUnder(const WString& parent, const WString& productKey);

// The usage text: the switches and the exit codes.
WString UsageText();
