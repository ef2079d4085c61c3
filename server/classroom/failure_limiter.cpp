/*
 * Counts failed tries in one window shared by all addresses and in one window per address, and
 * turns the counts into a waiting time. Wait only reads, so a wrong try counts only once it is
 * reported through Failed.
 */
#include "server/classroom/failure_limiter.h"

#include <algorithm>

namespace classroom {

FailureLimiter::FailureLimiter(std::uint64_t per_address, std::uint64_t overall, std::int64_t window_s,
                               std::size_t max_addresses)
    : per_address_(per_address), overall_(overall), window_s_(window_s), max_addresses_(max_addresses) {}

std::int64_t FailureLimiter::WaitFor(const Window& w, std::uint64_t limit, std::int64_t now) const {
  // With a limit of 5 and a 60-second window begun at 1000, a fifth failure at 1010 gives a wait
  // of 50.
  if (limit == 0 || w.count < limit || now >= w.start + window_s_) return 0;
  return w.start + window_s_ - now;
}

void FailureLimiter::Count(Window& w, std::int64_t now) const {
  // A clock set back before the window's start also begins a new window.
  if (now >= w.start + window_s_ || now < w.start) w = Window{now, 0};
  ++w.count;
}

std::int64_t FailureLimiter::Wait(const std::string& address, std::int64_t now) const {
  std::int64_t wait = WaitFor(all_, overall_, now);
  if (auto found = table_.find(address); found != table_.end()) {
    wait = std::max(wait, WaitFor(found->second, per_address_, now));
  }
  return wait;
}

void FailureLimiter::MakeRoom(std::int64_t now) {
  std::erase_if(table_, [&](const auto& entry) { return now >= entry.second.start + window_s_; });
  if (table_.size() < max_addresses_) return;
  auto oldest = std::min_element(table_.begin(), table_.end(),
                                 [](const auto& a, const auto& b) { return a.second.start < b.second.start; });
  table_.erase(oldest);
}

void FailureLimiter::Failed(const std::string& address, std::int64_t now) {
  Count(all_, now);
  // An address already in the table needs no new entry, so it pushes no other out.
  if (!table_.contains(address) && table_.size() >= max_addresses_) MakeRoom(now);
  Count(table_[address], now);
}

}  // namespace classroom
