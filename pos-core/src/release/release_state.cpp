#include "release/release_state.hpp"

#include "json/record.hpp"

namespace pos_core {

namespace {

// "failed": a list of strings whose key may be missing (an empty list); null still fails.
struct FailedList : json::List<json::Text> {};

}  // namespace

}  // namespace pos_core

namespace pos_core::json {
// Absence is allowed as for an optional field; reading and writing stay those of the list.
template <>
inline constexpr bool is_optional_codec<pos_core::FailedList> = true;
}  // namespace pos_core::json

namespace pos_core {

POS_JSON_DEFINE_RECORD(Pending, json::record<Pending>("struct Pending", json::field("version", &Pending::version),
                                                      json::field("attempts", &Pending::attempts)))

// Every field may be missing from the object form and from the end of the array form.
POS_JSON_DEFINE_RECORD(ReleaseState,
                       json::record<ReleaseState>(
                           "struct ReleaseState", json::field("current", &ReleaseState::current).default_in_array(),
                           json::field("previous", &ReleaseState::previous).default_in_array(),
                           json::field("pending", &ReleaseState::pending).default_in_array(),
                           json::field<FailedList>("failed", &ReleaseState::failed).default_in_array(),
                           json::field("last_result", &ReleaseState::last_result).default_in_array()))

json::Result<ReleaseState> ReleaseState::deserialize(std::string_view text) {
  return json::from_text<ReleaseState>(text);
}

// The pretty writer's layout is the file's: "key": value, two spaces a level, "[]" and "{}"
// when empty, no final line feed.
std::string ReleaseState::serialize() const { return json::to_pretty_text(*this); }

}  // namespace pos_core
