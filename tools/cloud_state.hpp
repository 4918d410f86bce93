// What the stand-in cloud knows, behind one mutex, and the small helpers that read it. Every change
// is followed by a notify on `changed`, which held polls and the control side's waits wait on.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "stand_in_cloud.hpp"

namespace orvanta::tools {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds code_lifetime{600};

// A poll that the cloud holds, with the calls and cancelled ids handed to it while it waits.
struct HeldPoll {
  std::uint64_t number = 0;
  std::vector<Json> calls;
  std::vector<std::string> cancelled;
};

struct CloudLink {
  enum class Stage { pending, paired, refused, expired, ended };

  std::string id;
  std::string code;
  std::string secret_hash;
  Json pairing_request;
  Stage stage = Stage::pending;
  Clock::time_point expires_at;
  std::string refusal;
  std::string agent_name;
  std::string agent_label;
  Json last_status;
  std::deque<Json> calls;
  std::deque<std::string> cancelled;
  bool pairing_reported = false;      // a paired answer went out since the confirmation
  std::uint64_t offers_reported = 0;  // the offer generation the last paired answer carried
  std::uint64_t newest_poll = 0;      // a held poll older than this gives way to the newer one
  std::deque<HeldPoll*> held;         // the polls held now, oldest first
  std::size_t most_held = 0;          // the most polls held at once so far
};

std::string_view stage_name(CloudLink::Stage stage);

struct QueuedFault {
  Fault fault;
  int remaining = 1;
};

struct CloudState {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;

  std::deque<CloudLink> links;  // a deque keeps references stable as links are added
  std::optional<Json> program_offers;
  std::optional<Json> skill_offers;
  std::uint64_t offer_generation = 0;
  std::map<std::string, std::string, std::less<>> skill_files;
  std::map<std::string, std::vector<Json>, std::less<>> results;
  std::array<std::deque<QueuedFault>, endpoint_count> faults;
  std::array<std::size_t, endpoint_count> counts{};
  // Requests kept by a `hold` fault take a ticket each; those with a ticket below `released` go on.
  std::array<std::uint64_t, endpoint_count> hold_tickets{};
  std::array<std::uint64_t, endpoint_count> hold_released{};
  std::vector<RequestRecord> requests;
  std::mt19937_64 random{std::random_device{}()};

  // These expect the mutex held. A pending link whose code ran out turns expired as it is found.
  CloudLink* find_link(std::string_view id, Clock::time_point now);
  CloudLink* find_pending(std::string_view code, Clock::time_point now);
};

void expire_if_due(CloudLink& link, Clock::time_point now);
// The code as the person may type it: without blanks and hyphens, ASCII letters in upper case.
std::string normalized_code(std::string_view code);
// The 64 lower-case hex digits of the SHA-256 of the bytes.
std::string sha256_hex(std::string_view bytes);
std::size_t endpoint_index(Endpoint endpoint);

}  // namespace orvanta::tools
