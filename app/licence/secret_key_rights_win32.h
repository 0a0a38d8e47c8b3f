#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace wren {

// The rights on a secret key file on Windows, where a file's access list, not a mode, says who may read it.

// A security descriptor that lets the user running this program, the file's owner, do everything with a new file,
// and nobody else anything: no entry inherited from the folder is added to it. Its attributes are for CreateFileW;
// none (nullptr) where the user cannot be found, and the folder's rights then stand.
class OwnerOnlyRights {
 public:
  OwnerOnlyRights();
  OwnerOnlyRights(const OwnerOnlyRights&) = delete;
  OwnerOnlyRights& operator=(const OwnerOnlyRights&) = delete;
  SECURITY_ATTRIBUTES* Attributes() { return ready_ ? &attributes_ : nullptr; }
  // Sets the same rights on an open file again, through the file itself: Wine applies rights given this way to
  // the file's Unix mode, and not those given when it is created. True when done (or nothing to do).
  bool Apply(HANDLE file);

 private:
  std::vector<unsigned char> user_;  // TOKEN_USER
  std::vector<unsigned char> list_;  // the ACL
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

// Who besides the file's owner, the user running this, SYSTEM and the administrators may read the file at `path`
// (a SID such as "S-1-1-0", Everyone), or nothing. A file whose access list cannot be read (a file system without
// one) is taken as one anyone may read: "S-1-1-0".
std::optional<std::wstring> OtherReaderOf(const std::wstring& path);

}  // namespace wren
