/*
 * Stops at the first differing piece that is not tolerated; no differences gives true.
 */
#include "identity/licence_rule.h"

namespace wren {

bool HoldsLicence(const PieceFlags& differing, const PieceFlags& tolerated) {
  for (std::size_t i = 0; i < differing.size(); ++i) {
    if (differing[i] && !tolerated[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace wren
