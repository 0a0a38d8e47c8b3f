/*
 * Rewrites a text in place, each pass searching what the passes before it left behind.
 */
#include "identity/substitution_passes.h"

#include "identity/replace_all.h"

namespace wren {

void ApplyPasses(CString& text, std::span<const SubstitutionPass> passes) {
  for (const SubstitutionPass& pass : passes) {
    ReplaceAll(text, FromAscii(pass.searched), FromAscii(pass.replacement));
  }
}

}  // namespace wren
