// The C interface of licences: a thin layer over licence/, with the rules of the rest of wren.h.
#include <sodium.h>

#include <array>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "identity/legacy_code.h"
#include "identity/machine_code.h"
#include "identity/machine_code_reader.h"
#include "identity/probes/platform.h"
#include "libwren/c_interface.h"
#include "libwren/wren.h"
#include "licence/calendar.h"
#include "licence/licence_check.h"
#include "licence/licence_format.h"
#include "licence/licence_keys.h"
#include "licence/legacy_check.h"
#include "report/pasted_code.h"

// What a check leaves behind for the caller: a snapshot with its own copies of the texts, filled
// once by RecordOf and only read afterwards. The getters return pointers into these strings, so a
// pointer lives as long as the record and must not be used after wren_licence_free.
struct wren_licence {
  // Indexed by wren_licence_field, so the array has to cover every WREN_LICENCE_ field constant.
  // An empty slot means the licence lacks that field, and the getter answers null for it.
  std::array<std::optional<std::string>, 7> fields;
  std::vector<std::pair<std::string, std::string>> named;  // every field the licence has, by its name in the file
  std::vector<std::string> extra_names;
  unsigned tolerated = 0;
  // The pieces the check refused, as a bit mask in the same form as tolerated.
  unsigned differing = 0;
  std::optional<std::string> detail;
};

namespace {

using wren::c_interface::CopyOut;
using wren::c_interface::Describe;
using wren::c_interface::Guarded;
using wren::c_interface::MaskOf;

// The check's verdicts are wren_verdict's numbers, handed across as they are.
static_assert(static_cast<int>(wren::LicenceVerdict::kNotALicence) == WREN_LICENCE_NOT_A_LICENCE &&
              static_cast<int>(wren::LicenceVerdict::kClockBehind) == WREN_LICENCE_CLOCK_BEHIND);

// WREN_NOW is a marker, not a time: it is replaced by the clock at the moment of the call. Any
// other value passes through unchanged, so a range has to be checked by the caller, as
// wren_licence_issue_fields does.
std::int64_t TimeOf(long long at_time) {
  return at_time == WREN_NOW ? static_cast<std::int64_t>(std::time(nullptr)) : static_cast<std::int64_t>(at_time);
}

// A code given as text to hold a licence against.
std::variant<wren::DecodedMachineCode, wren_status> CodeOf(const char* code, wren_decode_error* error) {
  // The false asks for no repair: a code to compare with is taken as it was typed. Issuing passes
  // its WREN_ISSUE_REPAIR flag here instead.
  wren::ReadCode read = wren::ReadPasted(code, false);
  // Relies on the reader setting error whenever it gives no code, since the position is read from
  // it unconditionally. The "code: " prefix tells the caller which argument was at fault.
  if (!read.code) {
    Describe(error, read.error->position, "code: " + wren::OneLineReason(read));
    return read.not_utf8 ? WREN_ERROR_NOT_UTF8 : WREN_ERROR_NOT_A_CODE;
  }
  return *std::move(read.code);
}

// Needs check.licence to be set, as it is dereferenced at once; wren_licence_check tests that
// first. The record is held by a unique_ptr, so an exception while the strings are copied frees
// it.
std::unique_ptr<wren_licence> RecordOf(const wren::LicenceCheck& check, std::optional<std::string> detail) {
  auto record = std::make_unique<wren_licence>();
  const wren::LicenceFields& fields = check.licence->fields;
  record->fields[WREN_LICENCE_PRODUCT] = fields.product;
  record->fields[WREN_LICENCE_LICENSEE] = fields.licensee;
  record->fields[WREN_LICENCE_ISSUED] = wren::FormatDate(fields.issued);
  // A licence without an end leaves this slot empty, so a caller sees null and not some far date.
  if (fields.expires) {
    record->fields[WREN_LICENCE_EXPIRES] = wren::FormatDate(*fields.expires);
  }
  record->fields[WREN_LICENCE_CODE] = fields.code;
  record->fields[WREN_LICENCE_KEY_ID] = fields.key_id;
  record->fields[WREN_LICENCE_TOLERATED] = wren::ToleratedText(fields.tolerated);
  // A field without text is left out, so looking it up by name gives null, just as an unknown name
  // does.
  for (auto& [name, text] : wren::FieldTexts(fields)) {
    if (text) {
      record->named.emplace_back(std::move(name), std::move(*text));
    }
  }
  for (const wren::ExtraField& field : fields.extra) {
    record->extra_names.push_back(field.name);
  }
  record->tolerated = MaskOf(fields.tolerated);
  record->differing = MaskOf(check.refused);
  record->detail = std::move(detail);
  return record;
}

}  // namespace

extern "C" {

// The strings are literals: they last for the whole program and must not be freed. A C caller can
// pass any number, and one outside the cases falls through to the last return.
const char* wren_verdict_message(wren_verdict verdict) {
  switch (verdict) {
    case WREN_LICENCE_HOLDS:
      return "the licence holds";
    case WREN_LICENCE_OTHER_MACHINE:
      return "the licence is for another machine";
    case WREN_LICENCE_EXPIRED:
      return "the licence has expired";
    case WREN_LICENCE_OTHER_PRODUCT:
      return "the licence is for another product";
    case WREN_LICENCE_NOT_SIGNED_BY_KEY:
      return "the licence was not signed by this key: it was altered, forged or signed by another key";
    case WREN_LICENCE_NOT_A_LICENCE:
      return "the text is not a licence";
    case WREN_LICENCE_CLOCK_BEHIND:
      return "the clock is behind this licence";
  }
  return "an unknown verdict";
}

// The status says whether the check could be made, the verdict how it went: an expired licence
// still returns WREN_OK. Every error return comes before the outputs are set, so *verdict and
// *licence mean something only after WREN_OK.
wren_status wren_licence_check(const char* licence_text, const char* public_key, const char* product,
                               const char* code, long long at_time, wren_verdict* verdict, wren_licence** licence,
                               wren_decode_error* error) {
  if (licence_text == nullptr || public_key == nullptr || verdict == nullptr) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    if (!wren::CryptoReady()) {
      return WREN_ERROR_INTERNAL;
    }
    const std::variant<wren::Keyring, std::string> keyring = wren::ParseKeyring(public_key);
    if (const auto* why = std::get_if<std::string>(&keyring)) {
      Describe(error, 0, *why);
      return WREN_ERROR_NOT_A_KEY;
    }
    // A null product skips this test. An empty one does not count as null: it goes on to the check
    // as a product name.
    if (product != nullptr && wren::FirstInvalidUtf8Byte(product)) {
      Describe(error, 0, "product: the text is not valid UTF-8");
      return WREN_ERROR_NOT_UTF8;
    }
    const std::optional<std::string> product_name =
        product != nullptr ? std::optional<std::string>(product) : std::nullopt;
    // On this machine a licence of 1.x may be bound to the code 1.x composed in this process.
    wren::LicenceCheckHere here;
    // A null code means this machine, looked up by CheckLicenceHere. With a code given, only
    // here.check is filled, and no detail comes from the machine.
    if (code == nullptr) {
      here = wren::CheckLicenceHere(licence_text, std::get<wren::Keyring>(keyring), product_name,
                                    wren::PressLegacyCode(wren::NativePlatform()), TimeOf(at_time));
    } else {
      const std::variant<wren::DecodedMachineCode, wren_status> current = CodeOf(code, error);
      if (const auto* status = std::get_if<wren_status>(&current)) {
        return *status;
      }
      here.check = wren::CheckLicence(licence_text, std::get<wren::Keyring>(keyring), product_name,
                                      std::get<wren::DecodedMachineCode>(current), TimeOf(at_time));
    }
    const wren::LicenceCheck& check = here.check;
    // Built before any output is written, so an exception here leaves the caller's variables
    // untouched. There is a record whenever the check could read a licence, even if it does not
    // hold; otherwise the caller gets null.
    std::unique_ptr<wren_licence> record = check.licence ? RecordOf(check, here.detail) : nullptr;
    *verdict = static_cast<wren_verdict>(check.verdict);
    // Here the number given to Describe is a line of the licence, while for a bad code it is a
    // position in the code.
    if (check.verdict != wren::LicenceVerdict::kHolds) {
      Describe(error, check.line, check.reason);
    }
    // Releasing passes ownership to the caller, who ends it with wren_licence_free. If the caller
    // wants no record, the unique_ptr deletes it.
    if (licence != nullptr) {
      *licence = record.release();
    }
    return WREN_OK;
  });
}

// A C caller can pass any integer as the field, so both ends are checked before indexing: with
// seven slots, 0 to 6 are accepted and 7 gives null.
const char* wren_licence_field_text(const wren_licence* licence, wren_licence_field field) {
  if (licence == nullptr || field < 0 || static_cast<std::size_t>(field) >= licence->fields.size() ||
      !licence->fields[field]) {
    return nullptr;
  }
  return licence->fields[field]->c_str();
}

// A null licence gives 0, the same as a licence that tolerates nothing.
unsigned wren_licence_tolerated(const wren_licence* licence) { return licence != nullptr ? licence->tolerated : 0; }

unsigned wren_licence_differing(const wren_licence* licence) { return licence != nullptr ? licence->differing : 0; }

// Null stands both for no licence and for a licence without a detail.
const char* wren_licence_detail(const wren_licence* licence) {
  return licence != nullptr && licence->detail ? licence->detail->c_str() : nullptr;
}

// Null is allowed, as deleting it does nothing.
void wren_licence_free(wren_licence* licence) { delete licence; }

// Passes flags of 0, so a damaged code is refused. The issuing functions form a chain that ends in
// wren_licence_issue_fields, where all arguments are checked.
wren_status wren_licence_issue(const char* secret_key, const char* code, const char* product, const char* licensee,
                               const char* expires, unsigned tolerated, long long issued_at, char* buffer,
                               size_t* size) {
  return wren_licence_issue_code(secret_key, code, 0, product, licensee, expires, tolerated, issued_at, buffer, size);
}

// Compares names exactly, including case, and returns the first match.
const char* wren_licence_field_named(const wren_licence* licence, const char* name) {
  if (licence == nullptr || name == nullptr) {
    return nullptr;
  }
  for (const auto& [field, text] : licence->named) {
    if (field == name) {
      return text.c_str();
    }
  }
  return nullptr;
}

size_t wren_licence_extra_count(const wren_licence* licence) {
  return licence != nullptr ? licence->extra_names.size() : 0;
}

// Valid indexes run from 0 to wren_licence_extra_count less one; any other gives null, so a loop
// may also stop at the first null.
const char* wren_licence_extra_name(const wren_licence* licence, size_t index) {
  return licence != nullptr && index < licence->extra_names.size() ? licence->extra_names[index].c_str() : nullptr;
}

// Null arrays are accepted further on because the count is 0.
wren_status wren_licence_issue_code(const char* secret_key, const char* code, unsigned flags, const char* product,
                                    const char* licensee, const char* expires, unsigned tolerated,
                                    long long issued_at, char* buffer, size_t* size) {
  return wren_licence_issue_fields(secret_key, code, flags, product, licensee, expires, tolerated, issued_at, nullptr,
                                   nullptr, 0, buffer, size);
}

// Does the work for all three issuing functions. There is no error argument, so a failure is told
// by the status alone and the reasons found on the way are dropped.
wren_status wren_licence_issue_fields(const char* secret_key, const char* code, unsigned flags, const char* product,
                                      const char* licensee, const char* expires, unsigned tolerated,
                                      long long issued_at, const char* const* names, const char* const* values,
                                      size_t count, char* buffer, size_t* size) {
  // A licence speaks of days from 1970 to 9999, and a reader takes at most kLargestLicence bytes: nothing is
  // issued that no reader would accept.
  constexpr long long kLastSecond = 253402300799;  // 9999-12-31 23:59:59 UTC
  // A null buffer is allowed only with *size at 0, which is how a caller asks for the size.
  // WREN_NOW is exempt from the time range; of other values 253402300799 is the last accepted, as
  // one second more is the year 10000. Each flag may stand alone, but not both together.
  if (secret_key == nullptr || code == nullptr || size == nullptr || (buffer == nullptr && *size != 0) ||
      tolerated >= WREN_PIECE_BIT(WREN_PIECE_COUNT) ||
      (issued_at != WREN_NOW && (issued_at < 0 || issued_at > kLastSecond)) ||
      (flags & ~(WREN_ISSUE_REPAIR | WREN_ISSUE_CODE_AS_IS)) != 0 ||
      flags == (WREN_ISSUE_REPAIR | WREN_ISSUE_CODE_AS_IS) || (count != 0 && (names == nullptr || values == nullptr))) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    if (!wren::CryptoReady()) {
      return WREN_ERROR_INTERNAL;
    }
    std::variant<wren::SecretKey, std::string> key = wren::ParseSecretKey(secret_key);
    if (std::holds_alternative<std::string>(key)) {
      return WREN_ERROR_NOT_A_KEY;
    }
    // A code that mail damaged would give a licence that never holds: signed only as the caller chooses.
    const wren::ReadCode read = wren::ReadPasted(code, (flags & WREN_ISSUE_REPAIR) != 0);
    if (!read.code) {
      return read.not_utf8 ? WREN_ERROR_NOT_UTF8 : WREN_ERROR_NOT_A_CODE;
    }
    // With no flags any damage ends the call. WREN_ISSUE_REPAIR signs the code as the reader
    // mended it, WREN_ISSUE_CODE_AS_IS signs it as read without repair.
    if (!read.damage.empty() && flags == 0) {
      return WREN_ERROR_NOT_A_CODE;
    }
    wren::LicenceFields fields;
    fields.code = wren::ToUtf8(read.code->machine_code);
    // Each text is paired with the field it fills. A null text leaves its field as it was built.
    for (const auto& [text, field] : {std::pair{product, &fields.product}, {licensee, &fields.licensee}}) {
      if (text != nullptr) {
        if (wren::FirstInvalidUtf8Byte(text)) {
          return WREN_ERROR_NOT_UTF8;
        }
        *field = text;
      }
    }
    // Only the UTC day is kept: 86399 still falls on 1970-01-01, 86400 on 1970-01-02.
    fields.issued = wren::UtcDateOf(TimeOf(issued_at));
    if (expires != nullptr) {
      fields.expires = wren::ParseDate(expires);
      // Whether the date could be parsed is tested first, as the comparison dereferences it.
      // Expiring on the day of issue is allowed; the day before is refused.
      if (!fields.expires || wren::DaysSinceEpoch(*fields.expires) < wren::DaysSinceEpoch(fields.issued)) {
        return WREN_ERROR_INVALID_ARGUMENT;
      }
    }
    fields.tolerated = wren::c_interface::FlagsOfMask(tolerated);
    for (std::size_t i = 0; i < count; ++i) {
      if (names[i] == nullptr || values[i] == nullptr || wren::WhyNotAnExtraFieldName(names[i])) {
        return WREN_ERROR_INVALID_ARGUMENT;
      }
      if (wren::FirstInvalidUtf8Byte(values[i])) {
        return WREN_ERROR_NOT_UTF8;
      }
      // Names must be unique. With "seat", "site", "seat" the third is compared with the first and
      // the call ends before anything is signed.
      for (const wren::ExtraField& earlier : fields.extra) {
        if (earlier.name == names[i]) {
          return WREN_ERROR_INVALID_ARGUMENT;
        }
      }
      fields.extra.push_back({names[i], values[i]});
    }
    const std::string licence = wren::IssueLicence(std::get<wren::SecretKey>(key), fields);
    // The length is known only once the licence is composed, so the limit is tested here; a
    // licence of exactly kLargestLicence bytes passes.
    if (licence.size() > wren::kLargestLicence) {
      return WREN_ERROR_INVALID_ARGUMENT;
    }
    return CopyOut(licence, buffer, size);
  });
}

wren_status wren_key_pair(char* secret_key, size_t* secret_size, char* public_key, size_t* public_size) {
  return wren_key_pair_encrypted(nullptr, secret_key, secret_size, public_key, public_size);
}

// Gives back the text of the secret key as opened with the passphrase. A null passphrase is handed
// on as an empty one.
wren_status wren_secret_key_open(const char* secret_key, const char* passphrase, char* buffer, size_t* size,
                                 wren_decode_error* error) {
  if (secret_key == nullptr || size == nullptr || (buffer == nullptr && *size != 0)) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  return Guarded([&] {
    if (!wren::CryptoReady()) {
      return WREN_ERROR_INTERNAL;
    }
    const std::variant<wren::SecretKey, std::string> key =
        wren::ParseSecretKey(secret_key, passphrase != nullptr ? passphrase : "");
    if (const auto* why = std::get_if<std::string>(&key)) {
      Describe(error, 0, *why);
      return WREN_ERROR_NOT_A_KEY;
    }
    std::string text = wren::SecretKeyFileText(std::get<wren::SecretKey>(key));
    // The status is kept in a variable so that the wipe below runs before returning, whether or
    // not the buffer was large enough.
    const wren_status status = CopyOut(text, buffer, size);
    // The string holds the secret key in the clear. sodium_memzero is used because a plain memset
    // just before the string is destroyed could be optimised away.
    sodium_memzero(text.data(), text.size());
    return status;
  });
}

wren_status wren_key_pair_encrypted(const char* passphrase, char* secret_key, size_t* secret_size, char* public_key,
                                    size_t* public_size) {
  // An empty passphrase is refused because NewKeyPair is given an empty string to mean no
  // encryption: accepting it would hand back an unencrypted key to a caller who asked for an
  // encrypted one. The length is counted in bytes.
  if (secret_size == nullptr || public_size == nullptr || (secret_key == nullptr && *secret_size != 0) ||
      (public_key == nullptr && *public_size != 0) ||
      (passphrase != nullptr && (*passphrase == '\0' || std::strlen(passphrase) > wren::kLongestPassphrase))) {
    return WREN_ERROR_INVALID_ARGUMENT;
  }
  if (passphrase != nullptr && wren::FirstInvalidUtf8Byte(passphrase)) {
    return WREN_ERROR_NOT_UTF8;
  }
  return Guarded([&] {
    if (!wren::CryptoReady()) {
      return WREN_ERROR_INTERNAL;
    }
    // The pair is made once a buffer can take it: asking for the sizes makes no key (nor spends the passphrase's
    // half second); the sizes are those of any pair.
    if (*secret_size == 0 && *public_size == 0) {
      // This pair is made without a passphrase, only to be measured, and is then dropped. The 1
      // added to each size is for the terminating zero.
      const wren::KeyPairTexts sized = wren::NewKeyPair();
      *secret_size = (passphrase != nullptr ? wren::EncryptedSecretKeyFileSize() : sized.secret_file.size()) + 1;
      *public_size = sized.public_key.size() + 1;
      return WREN_ERROR_BUFFER_TOO_SMALL;
    }
    const wren::KeyPairTexts pair = wren::NewKeyPair(passphrase != nullptr ? passphrase : "");
    // The capacities are saved first, because the next lines overwrite the same variables with the
    // sizes needed.
    const std::size_t secret_capacity = *secret_size;
    const std::size_t public_capacity = *public_size;
    *secret_size = pair.secret_file.size() + 1;
    *public_size = pair.public_key.size() + 1;
    // Both buffers are tested before either is written, so a caller never receives half a pair. If
    // the secret fits but the public key needs 60 bytes and has 40, neither is copied, this pair
    // is lost, and the next call makes a different one.
    if (secret_capacity < *secret_size || public_capacity < *public_size) {
      return WREN_ERROR_BUFFER_TOO_SMALL;
    }
    // Its status can be ignored: the buffer was just found large enough, and *secret_size now
    // holds exactly the size needed.
    CopyOut(pair.secret_file, secret_key, secret_size);
    return CopyOut(pair.public_key, public_key, public_size);
  });
}

}  // extern "C"
