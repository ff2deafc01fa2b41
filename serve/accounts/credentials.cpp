/*
 * Turns passwords into self-describing hash strings, checks passwords against them, and makes
 * session tokens and their digests, all through libsodium. startCredentials has to succeed before
 * the other functions are used. Each hash string holds its own salt and cost settings, so a check
 * needs nothing but that string and the password.
 */
#include <sodium.h>

#include "serve/accounts/accounts.h"

namespace {

// Argon2id with 2 passes over 19 MiB: slow for a guesser, and a few hashes at
// once still fit beside the games.
constexpr unsigned long long passes = 2;
constexpr std::size_t memoryBytes = 19u << 20;

std::string hex(const unsigned char* bytes, std::size_t length) {
  // One byte more than the digits for the zero sodium_bin2hex writes: 32 bytes need 65, and
  // pop_back leaves 64.
  std::string text(length * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes, length);
  text.pop_back();
  return text;
}

}  // namespace

bool startCredentials() { return sodium_init() >= 0; }

std::optional<std::string> hashPassword(std::string_view password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), passes, memoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return std::string(hash);
}

bool passwordMatches(const std::string& hash, std::string_view password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Costs as much time as a real check and drops the answer. The decoy is hashed once, during the
// first call.
void spendPasswordCheck(std::string_view password) {
  static const std::optional<std::string> decoy = hashPassword("decoy password");
  if (decoy) passwordMatches(*decoy, password);
}

std::string newSessionToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  return hex(bytes, sizeof bytes);
}

std::string tokenDigest(std::string_view token) {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return hex(digest, sizeof digest);
}
