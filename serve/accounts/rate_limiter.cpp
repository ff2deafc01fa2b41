/*
 * Limits how often a key may fail: allowed() refuses it once `limit_` failures lie within
 * `window_`, and recordFailure() adds one. Each key's times stand oldest first, so expired ones
 * leave from the front and the newest is at the back.
 */
#include <algorithm>

#include "serve/accounts/accounts.h"

bool RateLimiter::allowed(const std::string& key, Clock::time_point now) {
  auto found = failures_.find(key);
  if (found == failures_.end()) return true;
  auto& times = found->second;
  while (!times.empty() && times.front() <= now - window_) times.pop_front();
  if (times.empty()) {
    failures_.erase(found);
    return true;
  }
  return times.size() < static_cast<std::size_t>(limit_);
}

void RateLimiter::recordFailure(const std::string& key, Clock::time_point now) {
  if (failures_.size() >= sweepAbove_) {
    forgetBefore(now - window_);
    // With 1000 keys left, the next sweep waits for at least 2000, which spreads its cost over
    // many new keys.
    sweepAbove_ = std::max(fewestKeysToSweep, 2 * failures_.size());
  }
  auto& times = failures_[key];
  times.push_back(now);
  // Only the latest `limit_` failures decide, so older ones need no room.
  while (times.size() > static_cast<std::size_t>(limit_)) times.pop_front();
}

void RateLimiter::forgetBefore(Clock::time_point cutoff) {
  std::erase_if(failures_, [cutoff](const auto& entry) { return entry.second.back() <= cutoff; });
}
