// The state store tests' fixture: a fresh state folder, the log caught, and helpers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/path_text.hpp"
#include "state/state_json.hpp"
#include "state/state_store.hpp"
#include "testing/log_capture.hpp"
#include "testing/temp_dir.hpp"

namespace orvanta::state {

namespace fs = std::filesystem;

inline std::string text_of(const State& state) {
  auto text = state_to_json(state);
  EXPECT_TRUE(text.ok());
  return text.ok() ? *text : std::string();
}

// Paths of the tests' files, made from their UTF-8 text as the agent makes them.
inline fs::path path(std::string_view text) { return platform::path_from_utf8(text); }

inline Folder folder(std::string id, std::string path = "/srv/shared") {
  return Folder{std::move(id), "Shared", std::move(path), Mode::Read, ""};
}

class StateStoreTest : public ::testing::Test {
 protected:
  std::string state_file() const { return dir_.at("state.json"); }

  testing::TempDir dir_;
  testing::LogCapture log_;
};

}  // namespace orvanta::state
