/*
 * Screens a command line held in wide characters for text that has no UTF-8 form, and converts it;
 * RunWithWideArguments converts only after the screening found nothing.
 */
#include "app/console/wide_arguments.h"

namespace wren {

std::optional<std::string> UnreadableArgument(const std::vector<CString>& arguments, std::string_view program) {
  // Starts at 1: element 0 is the program's own name and goes unscreened.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (const std::optional<std::size_t> character = FirstInvalidCharacter(arguments[i])) {
      return std::string(program) + ": argument " + std::to_string(i) +
             " is not valid text: an unpaired surrogate at character " + std::to_string(*character + 1) + "\n";
    }
  }
  return std::nullopt;
}

std::vector<std::string> Utf8Arguments(const std::vector<CString>& arguments) {
  std::vector<std::string> utf8;
  utf8.reserve(arguments.size());
  for (const CString& argument : arguments) {
    utf8.push_back(ToUtf8(argument));
  }
  return utf8;
}

}  // namespace wren
