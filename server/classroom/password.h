// The teacher's password, kept only as a libsodium password hash (Argon2id).
#pragma once

#include <optional>
#include <string>

namespace classroom {

// A hash string for `password` (a fresh salt each time); nothing when memory runs out.
std::optional<std::string> HashPassword(const std::string& password);

// Whether `password` matches `hash`. Takes the time the hash asks for, on purpose.
bool VerifyPassword(const std::string& hash, const std::string& password);

// `zelserve hash-password`: reads one line from stdin, prints its hash. Returns the exit status.
int HashPasswordCommand(std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace classroom
