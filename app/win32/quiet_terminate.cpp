// The desktop program's answer to an exception nothing caught: end at once. The C++ library's own handler would
// print the exception's demangled type on a console that a Windows program does not have, and it brings the
// whole demangler with it (about a sixth of Wren.exe).
#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
