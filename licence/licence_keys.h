#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wren {

// Ed25519 keys as Wren writes them, through libsodium. A public key is one line a vendor can put in a C string:
// "wren-ed25519:" and the key in base64. A secret key file holds "wren-ed25519-secret:" and the key's 32-byte
// secret half in base64, and a line end.
inline constexpr std::string_view kPublicKeyPrefix = "wren-ed25519:";
inline constexpr std::string_view kSecretKeyPrefix = "wren-ed25519-secret:";

// What a person reads who gave the secret key where the public key belongs: never the key itself.
inline constexpr std::string_view kGiveThePublicKey =
    "give the public key instead (wren-licence public-key SECRET_FILE prints it)";

// True once libsodium is ready; false when it cannot be (no source of randomness).
bool CryptoReady();

struct PublicKey {
  std::array<unsigned char, 32> bytes{};
};

// A secret key in memory: wiped when it goes.
class SecretKey {
 public:
  SecretKey() = default;
  ~SecretKey();
  SecretKey(const SecretKey& other);
  SecretKey& operator=(const SecretKey& other);

  std::array<unsigned char, 64>& bytes() { return bytes_; }  // libsodium's form: the secret half, then the public key
  const std::array<unsigned char, 64>& bytes() const { return bytes_; }

 private:
  std::array<unsigned char, 64> bytes_{};
};

// A new key pair: the secret key file's text and the public key's text. With a passphrase the file is encrypted
// (EncryptedSecretKeyFile).
struct KeyPairTexts {
  std::string secret_file;
  std::string public_key;
  ~KeyPairTexts();
};
KeyPairTexts NewKeyPair(std::string_view passphrase = {});

// A secret key file at rest under a passphrase: libsodium's Argon2id (crypto_pwhash) makes a key of the
// passphrase and a random salt, and XChaCha20-Poly1305 seals the key's secret half under it, with the file's
// header (the algorithm, its costs and the salt) as associated data, so that nothing in the file can be changed
// unnoticed. One line:
//   wren-ed25519-secret:encrypted:argon2id:OPSLIMIT:MEMLIMIT:SALT:NONCE:SEALED   (the last three in base64)
// The costs are libsodium's "moderate" ones (3 passes over 256 MiB); a file may name others, within libsodium's
// bounds, so that reading one never takes more than its "sensitive" costs.
inline constexpr std::string_view kEncryptedSecretKeyPrefix = "wren-ed25519-secret:encrypted:";
inline constexpr std::size_t kLongestPassphrase = 1024;
struct PassphraseCost {
  unsigned long long passes;
  std::size_t memory;
};
PassphraseCost DefaultPassphraseCost();
// The text of an unencrypted secret key file for `key` (as release 1.x wrote them).
std::string SecretKeyFileText(const SecretKey& key);
std::string EncryptedSecretKeyFile(const SecretKey& key, std::string_view passphrase,
                                   PassphraseCost cost = DefaultPassphraseCost());
bool IsEncryptedSecretKeyFile(std::string_view file_text);
// The length of every file EncryptedSecretKeyFile writes at `cost`, without making one.
std::size_t EncryptedSecretKeyFileSize(PassphraseCost cost = DefaultPassphraseCost());

// A public key from its text (white space and a byte-order mark around it ignored), or why it is none.
std::variant<PublicKey, std::string> ParsePublicKey(std::string_view text);

// The public keys a product trusts: one key a line, with "#" comment lines and blank lines between them (any line
// end, a byte-order mark at the start). One key's text is a keyring of one, so a key and a keyring are taken
// wherever either is. At least one key, none twice; a secret key is refused without being quoted.
struct Keyring {
  std::vector<PublicKey> keys;
};
inline constexpr std::size_t kLargestKeyring = std::size_t{64} << 10;
std::variant<Keyring, std::string> ParseKeyring(std::string_view text);

// A secret key from its file's text (an encrypted one opened with `passphrase`), or why it is none. The reason never
// quotes the text or the passphrase.
std::variant<SecretKey, std::string> ParseSecretKey(std::string_view file_text, std::string_view passphrase = {});
inline constexpr std::string_view kWrongPassphrase =
    "the passphrase does not open this secret key (or the key file was altered)";

std::string PublicKeyText(const PublicKey& key);
PublicKey PublicKeyOf(const SecretKey& key);

// The id a licence names its key by: the first 8 bytes of the BLAKE2b hash of the public key, in hexadecimal.
std::string KeyId(const PublicKey& key);

// The detached Ed25519 signature of `message`, in base64.
std::string SignedBase64(const SecretKey& key, std::string_view message);

// True when `signature_base64` is a signature of `message` by `key` (libsodium's own verification).
bool SignatureHolds(const PublicKey& key, std::string_view message, std::string_view signature_base64);

}  // namespace wren
