// What ends a shipped program that calls std::terminate (an exception nobody caught).
//
// The programs link the C++ runtime statically. Its default handler writes the demangled type of
// the exception to standard error, which a Windows GUI program does not have, and then aborts; for
// that text it brings the whole demangler (some 50 KB) into the program. This handler, defined
// under the runtime's own name so that the runtime's is never linked, aborts the same way without
// the text. Test programs keep the runtime's handler and its message.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
