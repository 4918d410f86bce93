// The names of the stand-in cloud's endpoints and faults, and the request records' header look-ups:
// shared by the cloud itself and by the client that steers a cloud in another process.
#include <array>

#include "cloud_state.hpp"
#include "stand_in_cloud.hpp"

namespace orvanta::tools {
namespace {

// Indexed by the enumerator's value, so the names must stand in the order of Endpoint. A name too
// many does not compile, but one too few leaves an empty name at the end.
constexpr std::array<std::string_view, endpoint_count> endpoint_names = {"start", "poll", "result",
                                                                         "skill-file", "end"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// HTTP header names are compared without regard to case, and only ASCII letters are folded,
// whatever the locale.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Also the index into the per-endpoint arrays of CloudState, so the enumerators must run from 0
// without gaps and stay below endpoint_count.
std::size_t endpoint_index(Endpoint endpoint) { return static_cast<std::size_t>(endpoint); }

std::string_view endpoint_name(Endpoint endpoint) { return endpoint_names[endpoint_index(endpoint)]; }

// The match is exact, case included, unlike that of header names.
std::optional<Endpoint> endpoint_from_name(std::string_view name) {
  for (std::size_t i = 0; i < endpoint_count; ++i) {
    if (endpoint_names[i] == name) return static_cast<Endpoint>(i);
  }
  return std::nullopt;
}

namespace {

// Read in both directions, by name and by value. A kind missing from this table cannot be asked
// for by name and gives an empty name.
constexpr std::pair<std::string_view, Fault::Kind> fault_kind_names[] = {
    {"status", Fault::Kind::status},
    {"delay", Fault::Kind::delay},
    {"broken-body", Fault::Kind::broken_body},
    {"oversized-body", Fault::Kind::oversized_body},
    {"drop", Fault::Kind::drop},
    {"hold", Fault::Kind::hold},
    {"empty-objects", Fault::Kind::empty_objects},
};

constexpr std::pair<std::string_view, Fault::Shape> fault_shape_names[] = {
    {"whole", Fault::Shape::whole},       {"breaks-off", Fault::Shape::breaks_off},
    {"slow", Fault::Shape::slow},         {"oversized", Fault::Shape::oversized},
    {"not-json", Fault::Shape::not_json},
};

// The table's length is deduced, so entries can be added without a change here.
template <typename T, std::size_t N>
std::optional<T> named(const std::pair<std::string_view, T> (&names)[N], std::string_view name) {
  for (const auto& [text, value] : names) {
    if (text == name) return value;
  }
  return std::nullopt;
}

}  // namespace

template <typename T, std::size_t N>
std::string_view name_of(const std::pair<std::string_view, T> (&names)[N], T value) {
  for (const auto& [text, named_value] : names) {
    if (named_value == value) return text;
  }
  return {};
}

std::string_view fault_kind_name(Fault::Kind kind) { return name_of(fault_kind_names, kind); }

std::string_view fault_shape_name(Fault::Shape shape) { return name_of(fault_shape_names, shape); }

std::optional<Fault::Kind> fault_kind_from_name(std::string_view name) {
  return named(fault_kind_names, name);
}

std::optional<Fault::Shape> fault_shape_from_name(std::string_view name) {
  return named(fault_shape_names, name);
}

// Tells a header that is absent from one that is present but empty, as header() gives an empty
// text for both.
bool RequestRecord::has_header(std::string_view name) const {
  for (const auto& header : headers) {
    if (same_name(header.first, name)) return true;
  }
  return false;
}

// When a header was sent more than once, the first one recorded is returned.
std::string RequestRecord::header(std::string_view name) const {
  for (const auto& header : headers) {
    if (same_name(header.first, name)) return header.second;
  }
  return {};
}

}  // namespace orvanta::tools
