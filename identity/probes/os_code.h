#pragma once

#include "identity/probes/platform.h"
#include "identity/text.h"

namespace wren {

// The two-character code of a Windows version pair; "XX" for any pair outside the table.
CString OsCodeForVersion(OsVersionPair version);

// True for every code CollectOsCode can leave: the codes of the version table and "XX".
bool IsOsCode(const CString& code);

// Leaves the OS code of this machine in g_strOsCode.
void CollectOsCode();

}  // namespace wren
