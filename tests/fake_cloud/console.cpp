/*
 * Turns one typed console line into a call on a Business and returns the text to print. The first
 * word picks the command and the second word, if any, is its argument: a pairing code, a table id
 * or a count. Most commands map one-to-one onto a Business method and answer with a fixed line.
 * `call` and `bill` pick a random table from the current snapshot when none is given. Any
 * std::exception thrown while the command runs becomes a single "error: …" line instead of
 * escaping to the caller.
 */
#include "console.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fake_cloud {

const char* const console_help =
    "commands: approve | deny | expire | order [TABLE] | call [TABLE] | bill [TABLE] | revoke | drop |\n"
    "          offline | online | fail [N] | lose [N] | stall | unstall | resync | mute | unmute |\n"
    "          withhold | unwithhold | state | help\n";

namespace {

// A table of the business's snapshot, picked at random.
std::string random_table(const Business& business) {
  // The snapshot is held for as long as its tables are read.
  const json::Value snapshot = business.snapshot();
  // The snapshot is a copy taken under the business's lock, so the tables array is read from this
  // local value with no lock held. An empty table list throws, and the console turns that into an
  // "error:" line.
  const json::Array& tables = snapshot.find("tables")->as_array();
  if (tables.empty()) throw std::invalid_argument("the business has no table");
  // Seeded once from the system's random device and then shared by every later call, so repeated
  // picks draw from one sequence.
  static std::mt19937 rng{std::random_device{}()};
  const std::size_t at = std::uniform_int_distribution<std::size_t>(0, tables.size() - 1)(rng);
  return tables[at].find("id")->as_string();
}

}  // namespace

std::string console_command(Business& business, std::string_view line) {
  std::istringstream in{std::string(line)};
  std::string word, arg;
  in >> word >> arg;
  // A blank line, or one of only spaces, gives empty output rather than the help text.
  if (word.empty()) return {};
  // The count is 1 when no argument is given. A non-numeric argument such as "x" parses to 0
  // through strtoul, so "fail x" asks for zero failures.
  const unsigned n = arg.empty() ? 1u : static_cast<unsigned>(std::strtoul(arg.c_str(), nullptr, 10));
  try {
    if (word == "approve") return fmt::format("{}\n", business.approve_pairing(arg) ? "approved" : "no pending code");
    if (word == "deny") return fmt::format("{}\n", business.deny_pairing(arg) ? "denied" : "no pending code");
    if (word == "expire") return fmt::format("{}\n", business.expire_pairing(arg) ? "expired" : "no pending code");
    if (word == "order") return fmt::format("guest order {}\n", business.add_random_guest_order(arg));
    if (word == "call" || word == "bill") {
      // An explicit argument is passed on as given; only a missing one is replaced by a random
      // table of the snapshot.
      const std::string table = arg.empty() ? random_table(business) : arg;
      return fmt::format("guest request {}\n",
                         word == "call" ? business.add_waiter_call(table) : business.add_bill_request(table));
    }
    if (word == "revoke") {
      business.revoke_device();
      return "revoked\n";
    }
    if (word == "drop") {
      business.drop_connections();
      return "dropped\n";
    }
    if (word == "offline" || word == "online") {
      business.set_offline(word == "offline");
      return word + "\n";
    }
    if (word == "fail") {
      business.fail_next(n);
      return fmt::format("the next {} requests fail with 503\n", n);
    }
    if (word == "lose") {
      business.lose_next_answers(n);
      return fmt::format("the next {} answers are lost\n", n);
    }
    if (word == "stall" || word == "unstall") {
      business.stall(word == "stall");
      return word == "stall" ? "stalled\n" : "answering again\n";
    }
    if (word == "resync") {
      business.resync_streams();
      return "resync sent\n";
    }
    if (word == "mute" || word == "unmute") {
      business.mute_streams(word == "mute");
      return word == "mute" ? "streams open and silent\n" : "streams speak again\n";
    }
    if (word == "withhold" || word == "unwithhold") {
      business.withhold_events(word == "withhold");
      return word == "withhold" ? "streams get keep-alives only\n" : "streams get events again\n";
    }
    if (word == "state") return json::write(business.state()) + "\n";
  } catch (const std::exception& e) {
    return fmt::format("error: {}\n", e.what());
  }
  // Words that match no command fall through to the help text, which also serves as the answer to
  // "help".
  return console_help;
}

}  // namespace fake_cloud
