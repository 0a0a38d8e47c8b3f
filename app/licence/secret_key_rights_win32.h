#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "licence/owner_only_rights_win32.h"

namespace wren {

// Who besides the file's owner, the user running this, SYSTEM and the administrators may read the file at `path`
// (a SID such as "S-1-1-0", Everyone), or nothing. A file whose access list cannot be read (a file system without
// one) is taken as one anyone may read: "S-1-1-0".
std::optional<std::wstring> OtherReaderOf(const std::wstring& path);

}  // namespace wren
