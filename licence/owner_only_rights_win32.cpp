#include "licence/owner_only_rights_win32.h"

#include <aclapi.h>

namespace wren {

std::vector<unsigned char> CurrentUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return {};
  }
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  const bool ok = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  return ok ? user : std::vector<unsigned char>{};
}

PSID SidOf(std::vector<unsigned char>& user) { return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid; }

OwnerOnlyRights::OwnerOnlyRights() : user_(CurrentUser()) {
  if (user_.empty()) {
    return;
  }
  const PSID user = SidOf(user_);
  list_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(user));
  auto* list = reinterpret_cast<ACL*>(list_.data());
  ready_ = InitializeAcl(list, static_cast<DWORD>(list_.size()), ACL_REVISION) &&
           AddAccessAllowedAce(list, ACL_REVISION, FILE_ALL_ACCESS, user) &&
           InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorOwner(&descriptor_, user, FALSE) && SetSecurityDescriptorDacl(&descriptor_, TRUE, list, FALSE) &&
           SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  attributes_ = {sizeof attributes_, &descriptor_, FALSE};
}

bool OwnerOnlyRights::Apply(HANDLE file) {
  if (!ready_) {
    return true;
  }
  return SetSecurityInfo(file, SE_FILE_OBJECT,
                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                         SidOf(user_), nullptr, reinterpret_cast<ACL*>(list_.data()), nullptr) == ERROR_SUCCESS;
}

}  // namespace wren
