// Helpers of the skill tests: an Agent paired with the stand-in cloud (the link confirmed on this
// PC too), skill offers whose files the cloud serves, SKILL.md texts, and looks at the folders.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "agent/agent.hpp"
#include "agent/tests/run_loop_test_support.hpp"
#include "approvals/state_changes.hpp"
#include "base/digest.hpp"
#include "base/json.hpp"
#include "platform/path_text.hpp"
#include "stand_in_cloud.hpp"
#include "state/state_store.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::testing {

// One file of an offered skill, with its content.
struct OfferedFile {
  std::string path;
  std::string bytes;
};

// A SKILL.md naming the skill, with one script item per (name, command) pair.
inline std::string skill_md(const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& scripts = {}) {
  std::string text = "---\nname: " + name + "\ndescription: Handy things for tests.\n";
  if (!scripts.empty()) {
    text += "scripts:\n";
    for (const auto& [script, command] : scripts) {
      text +=
          "  - name: " + script + "\n    command: " + command + "\n    description: Runs " + script + ".\n";
    }
  }
  return text + "---\nUse it well.\n";
}

inline std::string bytes_of_file(const std::string& path) { return read_file(path); }

// An Agent paired with the stand-in cloud: the cloud confirmed the code and the State's link has
// its agent, as after the first paired poll answer. No run loop runs.
class SkillCloud {
 public:
  SkillCloud() {
    agent = link_harness.make_agent();
    const state::Link waiting = link_harness.pair(agent);
    link = state::update_state(agent->store, [](state::State& state) {
      state.link->agent = state::AgentName{"desk", "Desk"};
      state.link->code.reset();
      state.link->expires_at.reset();
      return *state.link;
    });
    EXPECT_EQ(link.id, waiting.id);
  }

  tools::StandInCloud& cloud() { return link_harness.cloud; }
  AgentHarness& harness() { return link_harness.harness; }
  std::string secret() {
    const Result<std::optional<std::string>> stored = agent::cached_link_secret(*agent);
    return stored && *stored ? **stored : std::string();
  }

  // The offer of a skill whose files the cloud serves under their SHA-256.
  json::Json offer(const std::string& name, const std::vector<OfferedFile>& files) {
    json::Json entries = json::Json::array();
    for (const OfferedFile& file : files) {
      const std::string id = cloud().add_skill_file(file.bytes);
      entries.push_back(json::Json{{"path", file.path}, {"id", id}, {"size", file.bytes.size()}});
    }
    return json::Json{{"name", name}, {"files", std::move(entries)}};
  }

  // Replaces the State's skill offers, as a paired poll answer carrying them would.
  void set_offers(const std::vector<json::Json>& offers) {
    state::update_state(agent->store, [&](state::State& state) { approvals::set_skills(state, offers); });
  }

  std::string cache_dir() const { return link_harness.harness.state_dir().at("skill-cache"); }
  std::string cache_entry(const std::string& bytes) const { return cache_dir() + "/" + sha256_hex(bytes); }
  std::string skill_folder(const std::string& name) const {
    return link_harness.harness.state_dir().at("skills/" + name);
  }
  state::State state() { return state::snapshot_state(agent->store); }

  LinkHarness link_harness;
  agent::AgentPtr agent;
  state::Link link;
};

using tools::status_fault;

inline tools::Fault delay_fault(std::chrono::milliseconds delay) {
  tools::Fault fault;
  fault.kind = tools::Fault::Kind::delay;
  fault.delay = delay;
  return fault;
}

// Sets a file's modification time `age` into the past, so the cache clean-up treats it as old.
inline void age_file(const std::string& path, std::chrono::seconds age) {
  const auto when = std::filesystem::file_time_type::clock::now() - age;
  std::filesystem::last_write_time(platform::path_from_utf8(path), when);
}

// True when there is an entry at `path`, a link that leads nowhere too.
inline bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(platform::path_from_utf8(path), error));
}

}  // namespace orvanta::testing
