#include "app/licence/secret_key_rights_win32.h"

#include <aclapi.h>
#include <sddl.h>

namespace wren {
namespace {

// The user this program runs as, as TOKEN_USER, or nothing.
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

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

}  // namespace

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

std::optional<std::wstring> OtherReaderOf(const std::wstring& path) {
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                            &owner, nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
    return L"S-1-1-0";
  }
  std::vector<unsigned char> user = CurrentUser();
  std::optional<std::wstring> other;
  if (list == nullptr) {
    other = L"S-1-1-0";  // no access list at all: everyone may do everything
  }
  constexpr DWORD kReading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
  for (DWORD i = 0; list != nullptr && !other && i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(list, i, &entry) || static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    const PSID sid = &allowed->SidStart;
    if ((allowed->Mask & kReading) == 0 || (owner != nullptr && EqualSid(sid, owner)) ||
        (!user.empty() && EqualSid(sid, SidOf(user))) || IsWellKnown(sid, WinLocalSystemSid) ||
        IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinCreatorOwnerSid)) {
      continue;
    }
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(sid, &text)) {
      other = text;
      LocalFree(text);
    } else {
      other = L"another user";
    }
  }
  LocalFree(descriptor);
  return other;
}

}  // namespace wren
