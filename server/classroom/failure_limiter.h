// Counts wrong sign-ins, per client address and over all of them, in fixed windows of
// time, so that a class code or the teacher's password cannot be guessed at speed. The
// table of addresses has a fixed largest size: when it is full, windows that are over
// go first, then the oldest window.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace classroom {

class FailureLimiter {
 public:
  // `per_address` and `overall` wrong sign-ins per window of `window_s` seconds;
  // an `overall` of 0 sets no limit over all addresses.
  FailureLimiter(std::uint64_t per_address, std::uint64_t overall, std::int64_t window_s,
                 std::size_t max_addresses);

  // The seconds `address` must still wait at `now`, 0 when it may try.
  std::int64_t Wait(const std::string& address, std::int64_t now) const;
  void Failed(const std::string& address, std::int64_t now);

  std::size_t addresses() const { return table_.size(); }

 private:
  struct Window {
    std::int64_t start = 0;
    std::uint64_t count = 0;
  };
  std::int64_t WaitFor(const Window& w, std::uint64_t limit, std::int64_t now) const;
  void Count(Window& w, std::int64_t now) const;
  void MakeRoom(std::int64_t now);

  std::uint64_t per_address_;
  std::uint64_t overall_;
  std::int64_t window_s_;
  std::size_t max_addresses_;
  Window all_;
  std::unordered_map<std::string, Window> table_;
};

}  // namespace classroom
