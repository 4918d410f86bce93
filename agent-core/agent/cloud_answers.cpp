#include "agent/cloud_answers.hpp"

#include <charconv>
#include <cstdint>

#include "base/text.hpp"
#include "programs/program_tools.hpp"
#include "skills/skill_listing.hpp"

namespace orvanta::agent {

using json::Reader;
using programs::kMaxProgramOffers;
using skills::kMaxSkillOffers;

namespace {

constexpr std::size_t kMaxIdChars = 64;

// Where values stand in a poll answer: the answer itself at level 1, its members at level 2,
// the elements of its arrays (and the agent's members) at level 3, a call's members at level 4.
constexpr int kMemberLevel = 2;
constexpr int kElementLevel = 3;
constexpr int kCallMemberLevel = 4;

// How many levels a value that stands at `level` may still nest within json::kMaxDepth.
constexpr int room_at(int level) { return json::kMaxDepth - level + 1; }

bool is_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// One member of an object the agent reads: its name and what reads its value into `Target`.
template <typename Target>
struct MemberRow {
  std::string_view name;
  Status<> (*read)(Reader& reader, Target& target);
};

// Reads an object whose members stand at `level`: each member of `rows` with its reader (a
// repeated one is refused: which of its values counts would be a guess), every other skipped.
template <typename Target, std::size_t N>
Status<> read_members(Reader& reader, const MemberRow<Target> (&rows)[N], Target& target, int level) {
  static_assert(N <= 32, "the members seen are kept in 32 bits");
  TRY(reader.begin_object());
  std::uint32_t seen = 0;
  for (;;) {
    ASSIGN_OR_RETURN(const std::optional<std::string> key, reader.next_key());
    if (!key) return done;
    std::size_t row = 0;
    while (row < N && rows[row].name != *key) ++row;
    if (row == N) {
      TRY(reader.skip_value(room_at(level)));
      continue;
    }
    if ((seen & (1u << row)) != 0) {
      return fail(reader.error_here("the key \"" + *key + "\" occurs twice in one object"));
    }
    seen |= 1u << row;
    TRY(rows[row].read(reader, target));
  }
}

// The next value when it is a string; any other value is skipped and gives nothing.
Result<std::optional<std::string>> string_or_skip(Reader& reader, int level) {
  ASSIGN_OR_RETURN(const Reader::Kind kind, reader.peek_kind());
  if (kind != Reader::Kind::String) {
    TRY(reader.skip_value(room_at(level)));
    return std::optional<std::string>();
  }
  ASSIGN_OR_RETURN(std::string text, reader.read_string());
  return std::optional<std::string>(std::move(text));
}

// Reads the next value with `read` when it is of `kind`; any other value is skipped.
template <typename Read>
Status<> when_kind(Reader& reader, Reader::Kind kind, int level, Read read) {
  ASSIGN_OR_RETURN(const Reader::Kind found, reader.peek_kind());
  if (found != kind) return reader.skip_value(room_at(level));
  return read();
}

// Calls `element` for each element of an array; any other value is skipped.
template <typename Element>
Status<> each_element(Reader& reader, int level, Element element) {
  return when_kind(reader, Reader::Kind::Array, level, [&]() -> Status<> {
    TRY(reader.begin_array());
    for (;;) {
      ASSIGN_OR_RETURN(const bool more, reader.next_element());
      if (!more) return done;
      TRY(element());
    }
  });
}

// A non-negative whole number of seconds written with digits only ("-0" being zero); anything
// else (a sign, a fraction, an exponent, more than 64 bits) counts as none.
std::optional<std::uint64_t> whole_seconds(std::string_view literal) {
  if (literal == "-0") return 0;
  if (literal.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto converted = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (converted.ec != std::errc() || converted.ptr != literal.data() + literal.size()) return std::nullopt;
  return value;
}

// What the members of a poll answer gave, before its `state` tells which of them count.
struct AnswerMembers {
  std::optional<std::string> state;  // only when a string
  std::optional<std::uint64_t> expires_in;
  std::optional<std::string> message;
  PollAnswer::Paired paired;
};

// A call object's members; the arguments as their text, read only for a call that is taken.
struct CallMembers {
  std::string id;
  std::string op;
  std::optional<std::string_view> args;
};

Status<> read_call_id(Reader& reader, CallMembers& call) {
  ASSIGN_OR_RETURN(const std::optional<std::string> id, string_or_skip(reader, kCallMemberLevel));
  call.id = id.value_or("");
  return done;
}

Status<> read_call_op(Reader& reader, CallMembers& call) {
  ASSIGN_OR_RETURN(const std::optional<std::string> op, string_or_skip(reader, kCallMemberLevel));
  call.op = op.value_or("");
  return done;
}

Status<> read_call_args(Reader& reader, CallMembers& call) {
  ASSIGN_OR_RETURN(call.args, reader.raw_value(room_at(kCallMemberLevel)));
  return done;
}

constexpr MemberRow<CallMembers> kCallMembers[] = {
    {"id", read_call_id}, {"op", read_call_op}, {"args", read_call_args}};

// One element of `calls`: a call with a valid id is taken while fewer than kMaxCallsPerAnswer
// are, and only its id is kept after that; any other element is skipped without a trace.
Status<> read_call(Reader& reader, PollAnswer::Paired& paired) {
  CallMembers call;
  TRY(when_kind(reader, Reader::Kind::Object, kElementLevel,
                [&] { return read_members(reader, kCallMembers, call, kCallMemberLevel); }));
  if (!is_valid_id(call.id)) return done;
  if (paired.calls.size() >= kMaxCallsPerAnswer) {
    paired.calls_over_limit.push_back(std::move(call.id));
    return done;
  }
  json::Json args(nullptr);
  if (call.args) {
    ASSIGN_OR_RETURN(args, json::parse(*call.args, room_at(kCallMemberLevel)));
  }
  paired.calls.push_back(CloudCall{std::move(call.id), std::move(call.op), std::move(args)});
  return done;
}

// The first `limit` elements of an array as values; the others are skipped.
Status<> read_offers(Reader& reader, std::optional<std::vector<json::Json>>& offers, std::size_t limit) {
  return when_kind(reader, Reader::Kind::Array, kMemberLevel, [&]() -> Status<> {
    offers.emplace();
    TRY(reader.begin_array());
    for (;;) {
      ASSIGN_OR_RETURN(const bool more, reader.next_element());
      if (!more) return done;
      if (offers->size() >= limit) {
        TRY(reader.skip_value(room_at(kElementLevel)));
        continue;
      }
      ASSIGN_OR_RETURN(json::Json offer, reader.read_value(room_at(kElementLevel)));
      offers->push_back(std::move(offer));
    }
  });
}

Status<> read_agent_name(Reader& reader, state::AgentName& agent) {
  ASSIGN_OR_RETURN(const std::optional<std::string> name, string_or_skip(reader, kElementLevel));
  agent.name = name.value_or("");
  return done;
}

Status<> read_agent_label(Reader& reader, state::AgentName& agent) {
  ASSIGN_OR_RETURN(const std::optional<std::string> label, string_or_skip(reader, kElementLevel));
  agent.label = label.value_or("");
  return done;
}

constexpr MemberRow<state::AgentName> kAgentMembers[] = {{"name", read_agent_name},
                                                         {"label", read_agent_label}};

Status<> read_state(Reader& reader, AnswerMembers& answer) {
  ASSIGN_OR_RETURN(answer.state, string_or_skip(reader, kMemberLevel));
  return done;
}

Status<> read_expires_in(Reader& reader, AnswerMembers& answer) {
  return when_kind(reader, Reader::Kind::Number, kMemberLevel, [&]() -> Status<> {
    ASSIGN_OR_RETURN(const std::string_view literal, reader.read_number());
    answer.expires_in = whole_seconds(literal);
    return done;
  });
}

Status<> read_message(Reader& reader, AnswerMembers& answer) {
  ASSIGN_OR_RETURN(answer.message, string_or_skip(reader, kMemberLevel));
  return done;
}

Status<> read_agent(Reader& reader, AnswerMembers& answer) {
  return when_kind(reader, Reader::Kind::Object, kMemberLevel,
                   [&] { return read_members(reader, kAgentMembers, answer.paired.agent, kElementLevel); });
}

Status<> read_calls(Reader& reader, AnswerMembers& answer) {
  return each_element(reader, kMemberLevel, [&] { return read_call(reader, answer.paired); });
}

Status<> read_cancelled(Reader& reader, AnswerMembers& answer) {
  return each_element(reader, kMemberLevel, [&]() -> Status<> {
    ASSIGN_OR_RETURN(std::optional<std::string> id, string_or_skip(reader, kElementLevel));
    if (id) answer.paired.cancelled.push_back(std::move(*id));
    return done;
  });
}

Status<> read_programs(Reader& reader, AnswerMembers& answer) {
  return read_offers(reader, answer.paired.programs, kMaxProgramOffers);
}

Status<> read_skills(Reader& reader, AnswerMembers& answer) {
  return read_offers(reader, answer.paired.skills, kMaxSkillOffers);
}

constexpr MemberRow<AnswerMembers> kAnswerMembers[] = {
    {"state", read_state},       {"expires_in", read_expires_in}, {"message", read_message},
    {"agent", read_agent},       {"calls", read_calls},           {"cancelled", read_cancelled},
    {"programs", read_programs}, {"skills", read_skills},
};

// Reads a whole text whose outermost value is read by `read` when it is an object (and only
// checked when it is not); false in `object` then.
template <typename Read>
Status<> read_document(Reader& reader, bool& object, Read read) {
  ASSIGN_OR_RETURN(const Reader::Kind kind, reader.peek_kind());
  object = kind == Reader::Kind::Object;
  if (object) {
    TRY(read());
  } else {
    TRY(reader.skip_value(room_at(1)));
  }
  return reader.finish();
}

Status<> read_detail(Reader& reader, std::optional<std::string>& detail) {
  ASSIGN_OR_RETURN(detail, string_or_skip(reader, kMemberLevel));
  return done;
}

constexpr MemberRow<std::optional<std::string>> kErrorMembers[] = {{"detail", read_detail}};

}  // namespace

bool is_valid_id(std::string_view text) {
  if (text.empty() || text.size() > kMaxIdChars) return false;
  for (const char c : text) {
    if (!is_id_char(c)) return false;
  }
  return true;
}

std::string read_error_detail(long status, std::string_view body) {
  Reader reader(body);
  std::optional<std::string> detail;
  bool object = false;
  const Status<> read = read_document(
      reader, object, [&] { return read_members(reader, kErrorMembers, detail, kMemberLevel); });
  if (read && detail && !text::trim(*detail).empty()) return *detail;
  return "Orvanta Cloud answered " + std::to_string(status) + ".";
}

PollAnswer decode_poll_answer(long status, std::string_view body) {
  if (status == 401) return PollAnswer::Unpaired{};
  if (status == 410) return PollAnswer::Expired{};
  if (status != 200) return PollAnswer::Failed{read_error_detail(status, body)};
  return decode_poll_body(body);
}

PollAnswer decode_poll_body(std::string_view body) {
  Reader reader(body);
  AnswerMembers answer;
  bool object = false;
  const Status<> read = read_document(
      reader, object, [&] { return read_members(reader, kAnswerMembers, answer, kMemberLevel); });
  if (!read) return PollAnswer::Failed{std::string(kCloudUnreachable)};
  if (!object || !answer.state) return PollAnswer::Failed{std::string(kCloudAnswerUnreadable)};
  const std::string& word = *answer.state;
  if (word == "pending") return PollAnswer::Pending{answer.expires_in};
  if (word == "refused") {
    std::string message = answer.message.value_or("");
    if (text::trim(message).empty()) message = std::string(kNameRefused);
    return PollAnswer::Refused{std::move(message)};
  }
  if (word == "paired") return std::move(answer.paired);
  return PollAnswer::Failed{std::string(kCloudAnswerUnreadable)};
}

}  // namespace orvanta::agent
