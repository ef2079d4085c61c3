/*
 * Hashes and checks passwords through libsodium, and offers the hashing as a command that reads
 * one line. The hash string carries its own salt and cost settings, so checking needs nothing else
 * stored.
 */
#include "server/classroom/password.h"

#include <sodium.h>

#include <istream>
#include <ostream>

namespace classroom {

namespace {

bool SodiumReady() {
  // sodium_init returns 1 when it has already run, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::optional<std::string> HashPassword(const std::string& password) {
  if (!SodiumReady()) return std::nullopt;
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return std::nullopt;
  }
  return std::string(hash);
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
  // An empty hash matches no password.
  if (!SodiumReady() || hash.empty()) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

int HashPasswordCommand(std::istream& in, std::ostream& out, std::ostream& err) {
  std::string password;
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) {
    err << "zelserve hash-password: no password on the standard input\n";
    return 2;
  }
  std::optional<std::string> hash = HashPassword(password);
  // Unlike a plain memset, this wipe is not optimized away; it comes before the result is tested,
  // so both outcomes pass through it.
  sodium_memzero(password.data(), password.size());
  if (!hash) {
    err << "zelserve hash-password: not enough memory to hash the password\n";
    return 1;
  }
  out << *hash << "\n";
  return 0;
}

}  // namespace classroom
