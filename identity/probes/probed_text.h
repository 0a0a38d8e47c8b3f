#pragma once

#include <string>

#include "identity/text.h"

namespace wren {

// What a probe leaves: its text, probed or the default, and why it fell back to the default (empty when the text
// was probed). The reason explains a machine code to a person; it never changes the code.
struct ProbedText {
  CString text;
  std::string why;
};

}  // namespace wren
