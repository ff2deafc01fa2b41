// Accounts and their limits: the rules for names and passwords, the
// credentials (hashes and session tokens) and the rate limiter.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// account_rules.cpp: empty when the text is allowed, else the reason shown.
std::string nameProblem(std::string_view name);
std::string passwordProblem(std::string_view password);

// credentials.cpp (libsodium)
bool startCredentials();  // once, before any other call here
// A slow salted hash (Argon2id) in its self-describing text form.
std::optional<std::string> hashPassword(std::string_view password);
bool passwordMatches(const std::string& hash, std::string_view password);
// Runs as long as a real check, for names without an account.
void spendPasswordCheck(std::string_view password);
std::string newSessionToken();                    // 256 random bits, hex
std::string tokenDigest(std::string_view token);  // what the database keeps

// rate_limiter.cpp: refuses a key after `limit` failures inside `window`.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimiter(int limit, Clock::duration window) : limit_(limit), window_(window) {}
  bool allowed(const std::string& key, Clock::time_point now);
  void recordFailure(const std::string& key, Clock::time_point now);

 private:
  void forgetBefore(Clock::time_point cutoff);
  // Keys kept before the expired ones are swept, so a flood of names cannot
  // grow the table without bound. The bound then doubles, so sweeping stays
  // rare while every key is fresh.
  static constexpr std::size_t fewestKeysToSweep = 10000;
  int limit_;
  Clock::duration window_;
  std::map<std::string, std::deque<Clock::time_point>> failures_;
  std::size_t sweepAbove_ = fewestKeysToSweep;
};
