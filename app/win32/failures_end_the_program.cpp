// How the desktop program ends on a failure nothing can mend: at once. Nothing in it catches an exception (the
// probes answer with texts and reasons, never by throwing), so the C++ library's few failures (no memory left, a
// text longer than a string can hold) end it as an uncaught exception would. Said here, the program does without
// what the library's own forms bring: the exception classes with their strings, and a demangler that would print
// the exception's type on a console a Windows program does not have (together, about a seventh of Wren.exe).
#include <cstdlib>

// The C++ library's own names, which the program defines in its place: reserved to the library, on purpose.
// NOLINTBEGIN(bugprone-reserved-identifier)
namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

namespace std {

[[noreturn]] void __throw_bad_alloc() { std::abort(); }
[[noreturn]] void __throw_bad_array_new_length() { std::abort(); }
[[noreturn]] void __throw_invalid_argument(const char*) { std::abort(); }
[[noreturn]] void __throw_length_error(const char*) { std::abort(); }
[[noreturn]] void __throw_logic_error(const char*) { std::abort(); }
[[noreturn]] void __throw_out_of_range(const char*) { std::abort(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }

}  // namespace std
// NOLINTEND(bugprone-reserved-identifier)
