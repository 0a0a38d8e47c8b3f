#pragma once

#include <windows.h>

#include <vector>

namespace wren {

// Files readable by their owner alone on Windows, where a file's access list, not a mode, says who may read it:
// a secret key file (wren-licence) and a licence file with its scratch file (libwren-online).

// The user this program runs as, as TOKEN_USER, or nothing; and its SID.
std::vector<unsigned char> CurrentUser();
PSID SidOf(std::vector<unsigned char>& user);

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

}  // namespace wren
