/*
 * Turns Ed25519 keys into text and back through libsodium, and signs and checks messages with
 * them. A secret key is written as its 32-byte half alone, plain or sealed under a passphrase, and
 * reading expands that half to libsodium's 64-byte form again. Parsers return either the key or a
 * sentence saying why there is none, and base64 is decoded strictly to the exact length
 * throughout. CryptoReady has to succeed before the rest is used, since no other function here
 * initialises libsodium.
 */
#include "licence/licence_keys.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace wren {
namespace {

std::string Base64(const unsigned char* bytes, std::size_t size) {
  // The encoded length libsodium reports counts a terminating zero: 32 bytes give 45, of which 44
  // are text.
  std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero byte
  return text;
}

// Exactly `size` bytes from base64 text, or nothing.
bool FromBase64(std::string_view text, unsigned char* bytes, std::size_t size) {
  std::size_t written = 0;
  const char* end = nullptr;
  // Decoding stops without an error at the first character outside base64, so success alone is not
  // enough: `end` must have reached the end of the text, and `written` catches a value that is too
  // short. A value too long for the buffer makes the call itself fail.
  return sodium_base642bin(bytes, size, text.data(), text.size(), nullptr, &written, &end,
                           sodium_base64_VARIANT_ORIGINAL) == 0 &&
         written == size && end == text.data() + text.size();
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The 32 bytes a key file holds: libsodium's form of the key is made from them (and they are wiped here).
using SecretHalf = std::array<unsigned char, crypto_sign_SEEDBYTES>;
// Takes the array by reference to wipe the caller's copy, so the caller cannot use it afterwards.
SecretKey KeyOfSecretHalf(SecretHalf& secret_half) {
  SecretKey key;
  PublicKey unused;
  // The expansion is deterministic, which is why a file need not store the public half. The call
  // also insists on writing the public key separately, hence `unused`.
  crypto_sign_seed_keypair(unused.bytes.data(), key.bytes().data(), secret_half.data());
  sodium_memzero(secret_half.data(), secret_half.size());
  return key;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  return text;
}

}  // namespace

bool CryptoReady() {
  // sodium_init gives 0 the first time, 1 when already initialised and -1 on failure, so both 0
  // and 1 count as ready. The static keeps the first answer, a failure included, for the life of
  // the process.
  static const bool ready = sodium_init() >= 0;  // thread-safe, and safe to call again
  return ready;
}

// sodium_memzero rather than memset, which a compiler may drop for an object about to die.
SecretKey::~SecretKey() { sodium_memzero(bytes_.data(), bytes_.size()); }
// With the copy operations and the destructor declared there is no implicit move: moving a key
// copies it, and each object wipes its own bytes.
SecretKey::SecretKey(const SecretKey& other) : bytes_(other.bytes_) {}
SecretKey& SecretKey::operator=(const SecretKey& other) {
  bytes_ = other.bytes_;
  return *this;
}

KeyPairTexts::~KeyPairTexts() { sodium_memzero(secret_file.data(), secret_file.size()); }

KeyPairTexts NewKeyPair(std::string_view passphrase) {
  PublicKey public_key;
  SecretKey secret_key;
  crypto_sign_keypair(public_key.bytes.data(), secret_key.bytes().data());
  KeyPairTexts texts;
  // secret_file comes back empty when the passphrase key could not be made for lack of memory;
  // public_key is filled in even then.
  texts.secret_file = passphrase.empty() ? SecretKeyFileText(secret_key) : EncryptedSecretKeyFile(secret_key, passphrase);
  texts.public_key = PublicKeyText(public_key);
  return texts;
}

std::string SecretKeyFileText(const SecretKey& key) {
  // Only the first 32 of the 64 bytes are encoded; the rest is the public key, which can be
  // derived.
  std::string secret_text = Base64(key.bytes().data(), crypto_sign_SEEDBYTES);
  std::string file = std::string(kSecretKeyPrefix) + secret_text + "\n";
  // The returned text still holds the secret, and wiping it is up to the caller; NewKeyPair leaves
  // that to KeyPairTexts.
  sodium_memzero(secret_text.data(), secret_text.size());
  return file;
}

PassphraseCost DefaultPassphraseCost() {
  return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

bool IsEncryptedSecretKeyFile(std::string_view file_text) {
  // Trimmed leaves a byte-order mark in place, so ParseSecretKey removes it before asking.
  return Trimmed(file_text).substr(0, kEncryptedSecretKeyPrefix.size()) == kEncryptedSecretKeyPrefix;
}

namespace {

constexpr std::string_view kAlgorithm = "argon2id";

// The key that opens a file, from the passphrase and the file's costs and salt; false when libsodium cannot
// (not enough memory).
bool PassphraseKey(std::string_view passphrase, const PassphraseCost& cost, const unsigned char* salt,
                   std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES>& key) {
  // The same passphrase, costs and salt always give the same key, which is how a reader gets back
  // the key the file was sealed with.
  return crypto_pwhash(key.data(), key.size(), passphrase.data(), passphrase.size(), salt, cost.passes, cost.memory,
                       crypto_pwhash_ALG_ARGON2ID13) == 0;
}

// This text is both the start of the file and the associated data of the seal, so writer and
// reader must build it identically. Costs of 3 and 268435456 give the prefix, then
// "argon2id:3:268435456:" and the salt.
std::string Header(const PassphraseCost& cost, std::string_view salt_base64) {
  return std::string(kEncryptedSecretKeyPrefix) + std::string(kAlgorithm) + ":" + std::to_string(cost.passes) + ":" +
         std::to_string(cost.memory) + ":" + std::string(salt_base64);
}

std::optional<unsigned long long> Number(std::string_view text) {
  // Nineteen digits are at most 9999999999999999999, below 2^64, so the sum below cannot overflow;
  // twenty could.
  if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned long long value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

std::size_t EncryptedSecretKeyFileSize(PassphraseCost cost) {
  const auto base64 = [](std::size_t bytes) { return sodium_base64_encoded_len(bytes, sodium_base64_VARIANT_ORIGINAL) - 1; };
  // An empty salt leaves the header ending in its colon. The three added ones are the colons
  // before the nonce and the sealed half, and the line end. At 3 passes over 268435456 bytes that
  // is 51 + 24 + 1 + 32 + 1 + 64 + 1 = 174.
  return Header(cost, "").size() + base64(crypto_pwhash_SALTBYTES) + 1 +
         base64(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES) + 1 +
         base64(crypto_sign_SEEDBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES) + 1;
}

std::string EncryptedSecretKeyFile(const SecretKey& key, std::string_view passphrase, PassphraseCost cost) {
  std::array<unsigned char, crypto_pwhash_SALTBYTES> salt{};
  std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonce{};
  // Salt and nonce are drawn anew for each file, so sealing one key twice under one passphrase
  // gives different texts.
  randombytes_buf(salt.data(), salt.size());
  randombytes_buf(nonce.data(), nonce.size());
  const std::string header = Header(cost, Base64(salt.data(), salt.size()));
  std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES> sealing_key{};
  if (!PassphraseKey(passphrase, cost, salt.data(), sealing_key)) {
    // An empty string is the only sign of failure.
    return "";
  }
  std::array<unsigned char, crypto_sign_SEEDBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES> sealed{};
  unsigned long long sealed_size = 0;
  // Seals the 32-byte secret half; the output is 16 bytes longer for the authentication tag. The
  // header is authenticated but not encrypted, as a reader needs its costs and salt before it has
  // the key.
  crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &sealed_size, key.bytes().data(), crypto_sign_SEEDBYTES,
                                             reinterpret_cast<const unsigned char*>(header.data()), header.size(),
                                             nullptr, nonce.data(), sealing_key.data());
  sodium_memzero(sealing_key.data(), sealing_key.size());
  return header + ":" + Base64(nonce.data(), nonce.size()) + ":" + Base64(sealed.data(), sealed.size()) + "\n";
}

std::variant<PublicKey, std::string> ParsePublicKey(std::string_view text) {
  // Trimmed on both sides of the mark, since white space may stand before it as well as after.
  text = Trimmed(WithoutByteOrderMark(Trimmed(text)));
  // Searched for anywhere in the text and ahead of the prefix test, so that a secret key gets its
  // own advice, even with other text before it. An encrypted key file contains this prefix too.
  if (text.find(kSecretKeyPrefix) != std::string_view::npos) {
    return "this is the secret key; " + std::string(kGiveThePublicKey);
  }
  if (text.substr(0, kPublicKeyPrefix.size()) != kPublicKeyPrefix) {
    return "a public key begins with \"" + std::string(kPublicKeyPrefix) + "\"";
  }
  PublicKey key;
  if (!FromBase64(text.substr(kPublicKeyPrefix.size()), key.bytes.data(), key.bytes.size())) {
    return "the public key is not 32 bytes in base64";
  }
  return key;
}

std::variant<Keyring, std::string> ParseKeyring(std::string_view text) {
  if (text.size() > kLargestKeyring) {
    return "the keyring is larger than " + std::to_string(kLargestKeyring) + " bytes";
  }
  // A line that should hold a key, with its number in the file, counting blank and comment lines
  // from 1.
  struct KeyLine {
    std::size_t number;
    std::string_view text;
  };
  std::vector<KeyLine> lines;
  std::string_view rest = WithoutByteOrderMark(text);
  for (std::size_t number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find_first_of("\r\n");
    const std::string_view line = Trimmed(rest.substr(0, end));
    if (end == std::string_view::npos) {
      rest = {};
    } else {
      // CR LF goes as one line end; taken as two, it would add an empty line and throw off the
      // numbers in the reasons.
      rest.remove_prefix(end + (rest.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    if (!line.empty() && line.front() != '#') {
      lines.push_back({number, line});
    }
  }
  if (lines.empty()) {
    return std::string("the keyring holds no public key (one \"") + std::string(kPublicKeyPrefix) + "...\" a line)";
  }
  Keyring keyring;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::variant<PublicKey, std::string> key = ParsePublicKey(lines[i].text);
    // A key alone keeps the words it always had; in a keyring each reason names its line.
    const std::string where = lines.size() == 1 ? "" : "line " + std::to_string(lines[i].number) + ": ";
    if (auto* why = std::get_if<std::string>(&key)) {
      return where + *why;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (keyring.keys[j].bytes == std::get<PublicKey>(key).bytes) {
        return where + "the key of line " + std::to_string(lines[j].number) + " again";
      }
    }
    keyring.keys.push_back(std::get<PublicKey>(key));
  }
  return keyring;
}

std::variant<SecretKey, std::string> ParseSecretKey(std::string_view file_text, std::string_view passphrase) {
  file_text = Trimmed(WithoutByteOrderMark(file_text));
  // Tested before the plain form, because the encrypted prefix begins with the plain one.
  if (IsEncryptedSecretKeyFile(file_text)) {
    // argon2id:OPSLIMIT:MEMLIMIT:SALT:NONCE:SEALED
    std::vector<std::string_view> parts;
    // Splits at every colon and keeps empty parts, so a missing value still takes its place and
    // fails its own check later.
    for (std::string_view rest = file_text.substr(kEncryptedSecretKeyPrefix.size());;) {
      const std::size_t colon = rest.find(':');
      parts.push_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(colon + 1);
    }
    constexpr const char* kDamaged = "the encrypted secret key is damaged or of another kind";
    if (parts.size() != 6 || parts[0] != kAlgorithm) {
      return std::string(kDamaged);
    }
    const std::optional<unsigned long long> passes = Number(parts[1]);
    const std::optional<unsigned long long> memory = Number(parts[2]);
    // Costs a file may ask for: libsodium's bounds, and no more than its "sensitive" ones, so that a file cannot
    // make a reader spend without end.
    if (!passes || !memory || *passes < crypto_pwhash_OPSLIMIT_MIN || *passes > crypto_pwhash_OPSLIMIT_SENSITIVE ||
        *memory < crypto_pwhash_MEMLIMIT_MIN || *memory > crypto_pwhash_MEMLIMIT_SENSITIVE) {
      return std::string(kDamaged) + " (its costs are outside what Wren reads)";
    }
    std::array<unsigned char, crypto_pwhash_SALTBYTES> salt{};
    std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES> nonce{};
    std::array<unsigned char, crypto_sign_SEEDBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES> sealed{};
    // Decoded before the passphrase is looked at, so a damaged file is reported as damaged rather
    // than asking for a passphrase.
    if (!FromBase64(parts[3], salt.data(), salt.size()) || !FromBase64(parts[4], nonce.data(), nonce.size()) ||
        !FromBase64(parts[5], sealed.data(), sealed.size())) {
      return std::string(kDamaged);
    }
    if (passphrase.empty()) {
      return std::string("the secret key is encrypted: its passphrase is needed");
    }
    const PassphraseCost cost{*passes, static_cast<std::size_t>(*memory)};
    // Rebuilt from the values read, to match what the writer authenticated: another cost or salt
    // makes the opening fail.
    const std::string header = Header(cost, parts[3]);
    std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES> opening_key{};
    if (!PassphraseKey(passphrase, cost, salt.data(), opening_key)) {
      return std::string("there is not enough memory to open the encrypted secret key");
    }
    SecretHalf secret_half{};
    unsigned long long opened_size = 0;
    // Fails when the tag does not match. A wrong passphrase and an altered file look the same
    // here, so one reason names both.
    const int opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
        secret_half.data(), &opened_size, nullptr, sealed.data(), sealed.size(),
        reinterpret_cast<const unsigned char*>(header.data()), header.size(), nonce.data(), opening_key.data());
    sodium_memzero(opening_key.data(), opening_key.size());
    if (opened != 0 || opened_size != secret_half.size()) {
      sodium_memzero(secret_half.data(), secret_half.size());
      return std::string(kWrongPassphrase);
    }
    return KeyOfSecretHalf(secret_half);
  }
  if (file_text.substr(0, kSecretKeyPrefix.size()) != kSecretKeyPrefix) {
    return "the file is not a Wren secret key (it begins with \"" + std::string(kSecretKeyPrefix) + "\")";
  }
  SecretHalf secret_bytes{};
  if (!FromBase64(file_text.substr(kSecretKeyPrefix.size()), secret_bytes.data(), secret_bytes.size())) {
    // A failed decoding may already have written part of the secret.
    sodium_memzero(secret_bytes.data(), secret_bytes.size());
    return "the secret key is not 32 bytes in base64: the file is damaged or of another kind";
  }
  return KeyOfSecretHalf(secret_bytes);
}

std::string PublicKeyText(const PublicKey& key) {
  return std::string(kPublicKeyPrefix) + Base64(key.bytes.data(), key.bytes.size());
}

PublicKey PublicKeyOf(const SecretKey& key) {
  PublicKey public_key;
  // Copies the public half out of the 64-byte form, so it relies on the key having been filled in.
  crypto_sign_ed25519_sk_to_pk(public_key.bytes.data(), key.bytes().data());
  return public_key;
}

std::string KeyId(const PublicKey& key) {
  std::array<unsigned char, 32> hash{};
  // Hashed to 32 bytes and then cut to 8. BLAKE2b mixes the output length into its result, so
  // asking for 8 bytes directly would give different ids.
  crypto_generichash(hash.data(), hash.size(), key.bytes.data(), key.bytes.size(), nullptr, 0);
  // Eight bytes make 16 digits, and sodium_bin2hex adds a zero byte, removed below.
  std::string hex(17, '\0');
  sodium_bin2hex(hex.data(), hex.size(), hash.data(), 8);
  hex.resize(16);
  return hex;
}

std::string SignedBase64(const SecretKey& key, std::string_view message) {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  // The length pointer may be null because a signature always has 64 bytes, 88 characters in
  // base64.
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), key.bytes().data());
  return Base64(signature.data(), signature.size());
}

bool SignatureHolds(const PublicKey& key, std::string_view message, std::string_view signature_base64) {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  // A malformed signature gives the same false as one that does not match.
  if (!FromBase64(signature_base64, signature.data(), signature.size())) {
    return false;
  }
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.bytes.data()) == 0;
}

}  // namespace wren
