/*
 * Splits a command line in one pass: `current` collects an argument while `quoted` decides whether
 * a blank ends it. `inArgument` is kept apart from the text, so a bare "" still yields an empty
 * argument. An unclosed quote runs to the end of the line.
 */
#include "sys/command_line.h"

std::vector<WString> SplitCommandLine(const WString& commandLine) {
  std::vector<WString> args;
  WString current;
  bool inArgument = false, quoted = false;
  size_t i = 0;
  const size_t size = commandLine.size();
  while (i < size) {
    char16_t c = commandLine[i];
    if (!quoted && (c == u' ' || c == u'\t')) {
      if (inArgument) args.push_back(current);
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    inArgument = true;
    if (c == u'\\') {
      size_t run = 0;
      while (i < size && commandLine[i] == u'\\') ++run, ++i;
      if (i < size && commandLine[i] == u'"') {
        current.append(run / 2, u'\\');
        // An odd run escapes the quote: three backslashes and a quote give one backslash and a
        // quote. After an even run the quote stays unread for the next pass.
        if (run % 2) {
          current += u'"';
          ++i;
        }
      } else {
        current.append(run, u'\\');
      }
      continue;
    }
    if (c == u'"') {
      if (quoted && i + 1 < size && commandLine[i + 1] == u'"') {
        current += u'"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (inArgument) args.push_back(current);
  return args;
}
