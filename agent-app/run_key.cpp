#include "run_key.hpp"

namespace orvanta::shell::run_key {

std::string value_data(std::string_view program_path) {
  std::string data;
  data.reserve(program_path.size() + 2);
  data.push_back('"');
  data += program_path;
  data.push_back('"');
  return data;
}

bool counts_as_on(const std::optional<Value>& value) {
  return value && (value->kind == ValueKind::Text || value->kind == ValueKind::ExpandableText);
}

OffStep off_step(const std::optional<Value>& value) {
  return counts_as_on(value) ? OffStep::DeleteValue : OffStep::Nothing;
}

}  // namespace orvanta::shell::run_key
