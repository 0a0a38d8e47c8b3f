/*
 * Walks a file's access list and names the first account allowed to read it that is not one of the
 * expected ones, or nothing when no entry names another. Deny entries are passed over, so an
 * account both denied and allowed is still reported. IsWellKnown builds the expected system SID
 * afresh for each comparison.
 */
#include "app/licence/secret_key_rights_win32.h"

#include <aclapi.h>
#include <sddl.h>

#include "licence/owner_only_rights_win32.h"

namespace wren {
namespace {

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof buffer;
  return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

}  // namespace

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
  // A null list differs from an empty one: an empty list has AceCount 0, so the loop does not run
  // and the result is nothing.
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
  // owner and list point into the descriptor, so it is freed only after the last comparison.
  LocalFree(descriptor);
  return other;
}

}  // namespace wren
