#pragma once

#include "identity/pieces.h"

namespace wren {

// The licence rule: a machine still holds a licence when every piece in which its code differs from the licensed
// one is a piece the vendor tolerates (the address, say, which changes with the network).
bool HoldsLicence(const PieceFlags& differing, const PieceFlags& tolerated);

}  // namespace wren
