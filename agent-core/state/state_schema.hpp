// The schema of the State: for every record, its fields in the order state.json holds them, each
// with its key, whether a file must give it, the member that holds it and how its value is kept
// (its codec). The writer, the reader and the equality of the State all walk these tables, so a
// field is named once: adding one is one line here.
#pragma once

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "state/state.hpp"

namespace orvanta::state::schema {

// How a value is kept. Each codec is a tag; the writer, the reader and the equality give each
// its meaning.
struct Text {};           // a string; written only when it is valid UTF-8
struct Path {};           // a path of this PC: a string, compared as a path
struct OptionalText {};   // a string or null
struct Flag {};           // true or false
struct Count {};          // an unsigned 64-bit whole number
struct OptionalCount {};  // such a number or null
struct FolderMode {};     // "read" or "write"
struct ArgPartObject {};  // an object whose only member is `value` or `param`, holding a string
struct Offers {};         // the cloud's offers: any JSON values, kept as received
template <typename Element>
struct List {};  // an array (never null) of elements kept by `Element`
template <typename Record>
struct Nested {};  // an object: the record's own fields
template <typename Record>
struct OptionalNested {};  // such an object or null

inline constexpr bool kRequired = true;
inline constexpr bool kOptional = false;

template <typename Record, typename Member, typename Codec>
struct Field {
  std::string_view key;
  bool required;
  Member Record::*member;
  Codec codec;
};
// Spelt out for compilers that deduce no aggregate's arguments by themselves (clang 14).
template <typename Record, typename Member, typename Codec>
Field(std::string_view, bool, Member Record::*, Codec) -> Field<Record, Member, Codec>;

template <typename Record>
struct Schema;  // each record: `what` (for messages) and `fields`

template <>
struct Schema<AgentName> {
  static constexpr std::string_view what = "an agent";
  static constexpr auto fields = std::tuple{
      Field{"name", kRequired, &AgentName::name, Text{}},
      Field{"label", kRequired, &AgentName::label, Text{}},
  };
};

template <>
struct Schema<Link> {
  static constexpr std::string_view what = "a link";
  static constexpr auto fields = std::tuple{
      Field{"id", kRequired, &Link::id, Text{}},
      Field{"cloud_url", kRequired, &Link::cloud_url, Text{}},
      Field{"name", kRequired, &Link::name, Text{}},
      Field{"code", kOptional, &Link::code, OptionalText{}},
      Field{"expires_at", kOptional, &Link::expires_at, OptionalCount{}},
      Field{"agent", kOptional, &Link::agent, OptionalNested<AgentName>{}},
  };
};

template <>
struct Schema<Approved> {
  static constexpr std::string_view what = "a program approval";
  static constexpr auto fields = std::tuple{
      Field{"name", kRequired, &Approved::name, Text{}},
      Field{"command", kRequired, &Approved::command, Text{}},
      Field{"args", kRequired, &Approved::args, List<ArgPartObject>{}},
      Field{"path", kRequired, &Approved::path, Path{}},
  };
};

template <>
struct Schema<SyncedFile> {
  static constexpr std::string_view what = "a skill file";
  static constexpr auto fields = std::tuple{
      Field{"path", kRequired, &SyncedFile::path, Text{}},
      Field{"id", kRequired, &SyncedFile::id, Text{}},
      Field{"size", kRequired, &SyncedFile::size, Count{}},
  };
};

template <>
struct Schema<ApprovedScript> {
  static constexpr std::string_view what = "a skill script";
  static constexpr auto fields = std::tuple{
      Field{"name", kRequired, &ApprovedScript::name, Text{}},
      Field{"command", kRequired, &ApprovedScript::command, Text{}},
      Field{"description", kOptional, &ApprovedScript::description, Text{}},
      Field{"program", kRequired, &ApprovedScript::program, Path{}},
      Field{"in_folder", kRequired, &ApprovedScript::in_folder, Flag{}},
  };
};

template <>
struct Schema<ApprovedSkill> {
  static constexpr std::string_view what = "a skill approval";
  static constexpr auto fields = std::tuple{
      Field{"name", kRequired, &ApprovedSkill::name, Text{}},
      Field{"files", kRequired, &ApprovedSkill::files, List<Nested<SyncedFile>>{}},
      Field{"scripts", kRequired, &ApprovedSkill::scripts, List<Nested<ApprovedScript>>{}},
  };
};

template <>
struct Schema<PlacedSkill> {
  static constexpr std::string_view what = "a placed skill";
  static constexpr auto fields = std::tuple{
      Field{"name", kRequired, &PlacedSkill::name, Text{}},
      Field{"files", kRequired, &PlacedSkill::files, List<Nested<SyncedFile>>{}},
  };
};

template <>
struct Schema<Folder> {
  static constexpr std::string_view what = "a folder";
  static constexpr auto fields = std::tuple{
      Field{"id", kRequired, &Folder::id, Text{}},
      Field{"name", kRequired, &Folder::name, Text{}},
      Field{"path", kRequired, &Folder::path, Path{}},
      Field{"mode", kRequired, &Folder::mode, FolderMode{}},
      Field{"description", kOptional, &Folder::description, Text{}},
  };
};

template <>
struct Schema<State> {
  static constexpr std::string_view what = "the state";
  static constexpr auto fields = std::tuple{
      Field{"cloud_url", kOptional, &State::cloud_url, OptionalText{}},
      Field{"link", kOptional, &State::link, OptionalNested<Link>{}},
      Field{"paused", kOptional, &State::paused, Flag{}},
      Field{"programs", kOptional, &State::programs, Offers{}},
      Field{"approved", kOptional, &State::approved, List<Nested<Approved>>{}},
      Field{"skills", kOptional, &State::skills, Offers{}},
      Field{"approved_skills", kOptional, &State::approved_skills, List<Nested<ApprovedSkill>>{}},
      Field{"placed_skills", kOptional, &State::placed_skills, List<Nested<PlacedSkill>>{}},
      Field{"folders", kOptional, &State::folders, List<Nested<Folder>>{}},
      Field{"any_program", kOptional, &State::any_program, Flag{}},
      Field{"screen_control", kOptional, &State::screen_control, Flag{}},
      Field{"dev_access", kOptional, &State::dev_access, Flag{}},
      Field{"android_dev", kOptional, &State::android_dev, Flag{}},
  };
};

// Calls `visit(field)` for each field of the record, in order.
template <typename Record, typename Visit>
constexpr void for_each_field(Visit&& visit) {
  std::apply([&](const auto&... field) { (visit(field), ...); }, Schema<Record>::fields);
}

// Calls `visit(field)` for each field of the record, in order, while it gives true; gives false
// as soon as one visit does.
template <typename Record, typename Visit>
constexpr bool all_fields(Visit&& visit) {
  return std::apply([&](const auto&... field) { return (visit(field) && ...); }, Schema<Record>::fields);
}

template <typename Record>
inline constexpr std::size_t kFieldCount = std::tuple_size_v<std::decay_t<decltype(Schema<Record>::fields)>>;

}  // namespace orvanta::state::schema
