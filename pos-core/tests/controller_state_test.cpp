// The published state's update operations that carry rules: room selection, the bill view's
// fetches and command answers, the pairing notes, and the updates that must wake readers even
// when they change nothing.

#include "controller/state.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pos_core::controller {
namespace {

using Rooms = std::vector<std::string>;

// Builds a snapshot holding one room per id, in the given order, each named "Salon " plus its id;
// an empty list gives a snapshot with no rooms.
std::shared_ptr<const Snapshot> snapshot_with_rooms(const Rooms& ids) {
  auto s = std::make_shared<Snapshot>();
  for (const auto& id : ids) {
    Room r;
    r.id = id;
    r.name = "Salon " + id;
    s->rooms.push_back(r);
  }
  return s;
}

// Table "t1" with an open bill "b1", table "t2" without one.
std::shared_ptr<const Snapshot> snapshot_with_tables() {
  // Copies the one-room snapshot into a mutable Snapshot so tables can be added; both tables sit
  // in room "r1".
  auto s = std::make_shared<Snapshot>(*snapshot_with_rooms({"r1"}));
  Table t1;
  t1.id = "t1";
  t1.room_id = "r1";
  t1.label = "1";
  t1.open_bill = OpenBillSummary{"b1", 7, 1500, 0, 0};
  // t2 starts as a copy of t1 so it keeps the room and label fields, then gets its own id and
  // label and loses the open bill.
  Table t2 = t1;
  t2.id = "t2";
  t2.label = "2";
  t2.open_bill.reset();
  s->tables = {t1, t2};
  return s;
}

// The table label is always "5" and the status defaults to Open, so cases differ only by bill id,
// table id and, where given, status.
BillDetail bill(std::string id, std::string table_id, BillStatus status = BillStatus::Open) {
  BillDetail d;
  d.bill.id = std::move(id);
  d.bill.table.id = std::move(table_id);
  d.bill.table.label = "5";
  d.bill.status = status;
  return d;
}

// Fails the expectation instead of dereferencing when the phase is not loaded, and hands back a
// static default LoadedState so the test can keep checking.
const LoadedState& loaded(const PosState& s) {
  static const LoadedState none;
  const LoadedState* l = s.phase.loaded();
  EXPECT_NE(l, nullptr);
  return l ? *l : none;
}

// A fresh sender publishes a Starting phase, no screens or notices, default network and printer
// parts, and a printer config with no target on code page PC857.
TEST(ControllerState, InitialValue) {
  auto [state, rx] = StateSender::create();
  const PosState s = rx.get();
  EXPECT_TRUE(s.in_flight.empty());
  EXPECT_EQ(s.network, NetworkStatus{});
  EXPECT_FALSE(s.network.managed);
  EXPECT_EQ(s.printer, PrinterStatus{});
  EXPECT_TRUE(s.printer.config.target.is_none());
  EXPECT_EQ(s.printer.config.code_page, CodePage::PC857);
  EXPECT_FALSE(s.notice || s.network_screen || s.bill_view || s.settings || s.staged_release ||
               s.available_release || s.available_link || s.day_close);
  EXPECT_TRUE(std::holds_alternative<SessionPhase::Starting>(s.phase.value));
  EXPECT_EQ(s.link.tag(), 0);  // Connecting
}

// The selection after a snapshot, by what was selected before and which rooms come.
TEST(ControllerState, RoomSelectionFollowsTheSnapshots) {
  // One case is an optional first snapshot, an optional room to select, then the snapshot whose
  // arrival is checked.
  struct Case {
    const char* name;
    std::optional<Rooms> first;  // none: the new snapshot is the first one
    std::optional<std::string> select;  // select_room before the new snapshot
    Rooms next;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"first snapshot takes its first room", std::nullopt, std::nullopt, {"a", "b"}, "a"},
      {"first snapshot without rooms", std::nullopt, std::nullopt, {}, std::nullopt},
      {"selected room still listed, not first", Rooms{"a", "b"}, "b", {"c", "b"}, "b"},
      {"selected room vanished", Rooms{"a", "b"}, "b", {"c", "a"}, "c"},
      {"no rooms any more", Rooms{"a"}, "a", {}, std::nullopt},
      {"nothing selected, rooms appear", Rooms{}, std::nullopt, {"x", "y"}, "x"},
      {"unknown id is stored, then replaced", Rooms{"a", "b"}, "zz", {"a", "b"}, "a"},
  };
  // Each case gets its own sender so no selection or flag carries over between cases.
  for (const auto& c : cases) {
    auto [state, rx] = StateSender::create();
    if (c.first) {
      state.set_snapshot_state(snapshot_with_rooms(*c.first));
      // The tables view is switched on only after a first snapshot, so list_view must equal
      // first.has_value() once the next snapshot lands.
      state.set_tables_view(true);
    }
    if (c.select) {
      // select_room keeps even an id that no room has, as the "zz" case shows; the next snapshot
      // then replaces it.
      state.select_room(*c.select);
      EXPECT_EQ(loaded(rx.get()).selected_room_id, c.select) << c.name;  // stored unchecked
    }
    auto next = snapshot_with_rooms(c.next);
    // Traced on "selected room vanished": "b" is selected, the new rooms are "c" and "a", "b" is
    // gone, so the selection falls to the new first room "c" rather than to the old first room
    // "a".
    state.set_snapshot_state(next);
    const PosState s = rx.get();
    EXPECT_EQ(loaded(s).selected_room_id, c.expected) << c.name;
    // The published snapshot is the same shared pointer that was passed in.
    EXPECT_EQ(loaded(s).snapshot, next) << c.name;
    EXPECT_EQ(loaded(s).list_view, c.first.has_value()) << c.name << ": the list flag stays";
  }
}

// Before any snapshot there is no loaded state to change, yet each update still counts as a new
// version.
TEST(ControllerState, ViewUpdatesBeforeLoadingChangeNothingButStepTheVersion) {
  auto [state, rx] = StateSender::create();
  const PosState before = rx.get();
  state.select_room("a");
  state.set_tables_view(true);
  EXPECT_EQ(rx.get(), before);
  // After these two updates the version is expected to be exactly 4, so a no-op update steps it
  // just as a real change does.
  EXPECT_EQ(rx.version(), 4u);
  EXPECT_TRUE(rx.has_changed());
}

// OpenTable fills the bill id from the snapshot's table only when that table is found and has an
// open bill; OpenBill names the bill directly and leaves the table id empty.
TEST(ControllerState, OpenTableTakesTheTablesOpenBillFromTheSnapshot) {
  struct Case {
    bool loaded;
    Command command;
    std::string table_id;
    std::optional<std::string> bill_id;
  };
  const Case cases[] = {
      {true, Command::OpenTable{"t1"}, "t1", "b1"},
      {true, Command::OpenTable{"t2"}, "t2", std::nullopt},   // no open bill
      {true, Command::OpenTable{"t9"}, "t9", std::nullopt},   // not in the snapshot
      {false, Command::OpenTable{"t1"}, "t1", std::nullopt},  // no snapshot yet
      {true, Command::OpenBill{"b7"}, "", "b7"},
  };
  for (const auto& c : cases) {
    auto [state, rx] = StateSender::create();
    // Only loaded cases get the two-table snapshot; the unloaded case has nothing to look the
    // table up in.
    if (c.loaded) state.set_snapshot_state(snapshot_with_tables());
    // An open view is replaced by a fresh one.
    state.show_bill_view(Command::OpenBill{"old"});
    // Gives the old view an error, so the comparison below shows that the new view carries none of
    // the old one's fields.
    state.command_failed("x", api::RemoteCommand::CloseBill{"old"});
    // Command holds one alternative, so exactly one of these two calls runs.
    if (const auto* t = c.command.get_if<Command::OpenTable>()) state.show_bill_view(*t);
    if (const auto* b = c.command.get_if<Command::OpenBill>()) state.show_bill_view(*b);
    const auto view = rx.get().bill_view;
    ASSERT_TRUE(view);
    // The expected view starts from defaults, so any field other than table, bill and loading must
    // also be at its default.
    BillView expected;
    expected.table_id = c.table_id;
    expected.bill_id = c.bill_id;
    expected.loading = true;
    EXPECT_EQ(*view, expected) << c.table_id << " " << c.bill_id.value_or("-");
  }
}

// bill_loaded takes the fetched detail, the id that was asked for, and whether that bill was shown
// open before.
TEST(ControllerState, FetchedBillIsTakenOrDroppedAsTheViewStands) {
  struct Case {
    const char* name;
    bool view_open;
    std::optional<std::string> view_bill;
    bool already_closed_elsewhere;
    BillDetail fetched;
    std::string asked;
    bool was_open;
    bool taken;
    bool closed_elsewhere;
  };
  // Columns after the fetched bill: the asked id, was_open, then whether the view takes the fetch
  // and how closed_elsewhere ends up.
  const Case cases[] = {
      {"no view", false, std::nullopt, false, bill("A", "t1"), "A", false, false, false},
      {"late fetch for A after the view moved to B", true, "B", false, bill("A", "t1"), "A", true, false, false},
      {"view without bill id takes it", true, std::nullopt, false, bill("A", "t1"), "A", false, true, false},
      {"same bill, still open", true, "A", false, bill("A", "t1"), "A", true, true, false},
      {"shown open, now closed", true, "A", false, bill("A", "t1", BillStatus::Closed), "A", true, true, true},
      {"shown open, now void", true, "A", false, bill("A", "t1", BillStatus::Void), "A", true, true, true},
      {"never shown open, closed", true, "A", false, bill("A", "t1", BillStatus::Closed), "A", false, true, false},
      {"the mark is never cleared by a fetch", true, "A", true, bill("A", "t1"), "A", false, true, true},
  };
  for (const auto& c : cases) {
    auto [state, rx] = StateSender::create();
    if (c.view_open) {
      if (c.view_bill)
        state.show_bill_view(Command::OpenBill{*c.view_bill});
      else
        state.show_bill_view(Command::OpenTable{"t0"});
      // Marks the view closed elsewhere before the fetch, for the case that checks the mark
      // survives.
      if (c.already_closed_elsewhere) state.bill_missing(true);
    }
    const PosState before = rx.get();
    // The fetch is dropped when there is no view or the view names a different bill; otherwise it
    // is taken. closed_elsewhere turns true when was_open and the fetched status is Closed or
    // Void, and stays true once set.
    state.bill_loaded(c.fetched, c.asked, c.was_open);
    const PosState after = rx.get();
    if (!c.taken) {
      // A dropped fetch must leave the whole published state equal, not just the bill view.
      EXPECT_EQ(after, before) << c.name;
      continue;
    }
    ASSERT_TRUE(after.bill_view) << c.name;
    EXPECT_EQ(after.bill_view->bill_id, c.asked) << c.name;
    // The view's table comes from the fetched bill, so a view opened on "t0" ends on "t1".
    EXPECT_EQ(after.bill_view->table_id, c.fetched.bill.table.id) << c.name;
    EXPECT_EQ(after.bill_view->detail, c.fetched) << c.name;
    EXPECT_FALSE(after.bill_view->loading) << c.name;
    EXPECT_EQ(after.bill_view->closed_elsewhere, c.closed_elsewhere) << c.name;
  }
}

// bill_missing marks the view closed elsewhere only when was_open is true, and in both cases stops
// loading and holds no detail.
TEST(ControllerState, MissingBillClosesItExactlyWhenItWasShownOpen) {
  for (const bool was_open : {true, false}) {
    auto [state, rx] = StateSender::create();
    state.bill_missing(was_open);  // no view: nothing, but a new version
    EXPECT_FALSE(rx.get().bill_view);
    state.show_bill_view(Command::OpenBill{"A"});
    state.bill_missing(was_open);
    const auto view = rx.get().bill_view;
    ASSERT_TRUE(view);
    // For was_open false the view is not marked, but loading still ends.
    EXPECT_EQ(view->closed_elsewhere, was_open);
    EXPECT_FALSE(view->loading);
    EXPECT_FALSE(view->detail);
    // The version is expected at 8 after these four updates, so the no-view update and bill_idle
    // are counted like the others.
    state.bill_idle();
    EXPECT_EQ(rx.version(), 8u);
  }
}

// Which answers the bill view takes: its own bill, a bill on its table, or the bill that a move
// or merge named first.
TEST(ControllerState, CommandAnswerIsAppliedToTheBillViewByTheMoveAndMergeRule) {
  using RC = api::RemoteCommand;
  // Both orders carry bill id "B-new"; only the table differs, which decides whether the view
  // takes the id.
  Order order_on_t1;
  order_on_t1.table.id = "t1";
  order_on_t1.bill_id = "B-new";
  Order order_elsewhere = order_on_t1;
  order_elsewhere.table.id = "t3";

  struct Case {
    const char* name;
    std::string view_table;
    std::optional<std::string> view_bill;
    RC command;
    api::RemoteReply answer;
    std::string table_after;
    std::optional<std::string> bill_after;
    bool takes_detail;
  };
  const Case cases[] = {
      {"order on the view's table gives its bill id", "t1", std::nullopt,
       RC::CreateOrder{}, {order_on_t1}, "t1", "B-new", false},
      {"order on another table", "t1", "A", RC::CreateOrder{}, {order_elsewhere}, "t1", "A", false},
      {"its own bill", "", "A", RC::CloseBill{"A"}, {bill("A", "t4")}, "t4", "A", true},
      {"a bill on its table", "t1", std::nullopt, RC::OpenBill{{"t1"}}, {bill("C", "t1")}, "t1", "C", true},
      {"moved: the bill follows to its new table", "t1", "A", RC::MoveBill{"A", {"t2"}}, {bill("A2", "t2")},
       "t2", "A2", true},
      {"merged into another bill", "t1", "A", RC::MergeBills{"A", {"S"}}, {bill("M", "t8")}, "t8", "M", true},
      {"a move of another bill", "t1", "A", RC::MoveBill{"Z", {"t2"}}, {bill("Z", "t2")}, "t1", "A", false},
      {"another bill elsewhere", "t1", "A", RC::RecordPayment{"Q", {}}, {bill("Q", "t9")}, "t1", "A", false},
  };
  // Each case starts on a fresh sender.
  for (const auto& c : cases) {
    auto [state, rx] = StateSender::create();
    // The view on its table, with its bill fetched when it has one; then marked closed
    // elsewhere and given an error, which a success must clear.
    state.show_bill_view(Command::OpenTable{c.view_table});
    // was_open is false here, so the fetch does not set closed_elsewhere; the bill_missing call
    // below does.
    if (c.view_bill) state.bill_loaded(bill(*c.view_bill, c.view_table), *c.view_bill, false);
    state.bill_missing(true);
    state.command_failed("önceki hata", RC::CloseBill{"x"});
    // Kept to compare revision, detail and closed_elsewhere after the answer.
    const BillView before = *rx.get().bill_view;

    // A bill answer is taken when its id is the view's bill, its table is the view's table, or the
    // command is a move or merge whose first-named bill is the view's bill; then table, bill and
    // detail come from the answer and closed_elsewhere clears. Traced: view "A" on "t1",
    // MergeBills{"A", {"S"}} answered with "M" on "t8" gives "t8"/"M". An order on the view's
    // table sets only the bill id.
    state.command_succeeded("tamam", c.answer, c.command);
    const PosState s = rx.get();
    ASSERT_TRUE(s.bill_view) << c.name;
    const BillView& view = *s.bill_view;
    EXPECT_EQ(s.notice, (Notice{"tamam", false})) << c.name;
    EXPECT_EQ(view.table_id, c.table_after) << c.name;
    EXPECT_EQ(view.bill_id, c.bill_after) << c.name;
    // Every success steps the revision by one and clears the error, even when the answer leaves
    // table, bill and detail alone.
    EXPECT_EQ(view.revision, before.revision + 1) << c.name;
    EXPECT_FALSE(view.error) << c.name;
    if (c.takes_detail) {
      EXPECT_EQ(view.detail, *c.answer.bill()) << c.name;
      EXPECT_FALSE(view.closed_elsewhere) << c.name;
    } else {
      EXPECT_EQ(view.detail, before.detail) << c.name;
      EXPECT_EQ(view.closed_elsewhere, before.closed_elsewhere) << c.name;
    }
  }
}

// Answers and failures for closing the business day reach the day-close screen, never the bill
// view, while the notice is written for every command.
TEST(ControllerState, DayCloseAnswersAndFailuresGoToTheDayCloseScreenOnly) {
  using RC = api::RemoteCommand;
  BusinessDay day;
  day.status = BusinessDayStatus::Closed;
  const RC close_day = RC::CloseBusinessDay{json::Date{2026, 12, 14}};

  auto [state, rx] = StateSender::create();
  // Neither screen open: the notices are still written.
  state.command_succeeded("14.12.2026 iş günü kapatıldı.", {day}, close_day);
  EXPECT_EQ(rx.get().notice, (Notice{"14.12.2026 iş günü kapatıldı.", false}));
  // A failure notice prefixes "İşlem uygulanamadı: " to the message and sets the error flag.
  state.command_failed("Sunucuya ulaşılamıyor.", RC::CloseBill{"A"});
  EXPECT_EQ(rx.get().notice, (Notice{"İşlem uygulanamadı: Sunucuya ulaşılamıyor.", true}));

  state.show_bill_view(Command::OpenBill{"A"});
  // Both screens are open now, so the next failure could reach either one.
  state.open_day_close();
  state.day_failed("Beklenmeyen yanıt.");
  // The error lands on the day-close screen, whose revision is then 1, while the bill view keeps
  // revision 0 and no error.
  state.command_failed("Gün kapatılamaz", close_day);
  PosState s = rx.get();
  EXPECT_EQ(s.notice, (Notice{"İşlem uygulanamadı: Gün kapatılamaz", true}));
  EXPECT_EQ(s.day_close->error, "Gün kapatılamaz");
  EXPECT_EQ(s.day_close->revision, 1u);
  EXPECT_FALSE(s.day_close->loading);
  EXPECT_EQ(s.bill_view->revision, 0u);
  EXPECT_FALSE(s.bill_view->error);

  // A success stores the returned day, steps the day-close revision to 2 and clears its error; the
  // bill view still stays at 0.
  state.command_succeeded("kapandı", {day}, close_day);
  s = rx.get();
  EXPECT_EQ(s.day_close->day, day);
  EXPECT_EQ(s.day_close->revision, 2u);
  EXPECT_FALSE(s.day_close->error);
  EXPECT_EQ(s.bill_view->revision, 0u);

  // day_loaded after day_failed ends loading but leaves the error in place.
  state.day_failed("x");
  state.day_loaded(day);
  s = rx.get();
  EXPECT_EQ(s.day_close->error, "x");  // a later fetch keeps the error
  EXPECT_FALSE(s.day_close->loading);

  // Reopening discards day, error and revision and starts loading again.
  state.open_day_close();  // reopened: fresh
  EXPECT_EQ(rx.get().day_close, (DayCloseScreen{std::nullopt, std::nullopt, 0, true}));
}

// Pairing notes across attempts, as the pairing loop drives them.
TEST(ControllerState, PairingNotesSurviveAcrossAttempts) {
  using N = PairingNote;
  // Builds a pairing view with fixed panel address and link, carrying the given note and code.
  const auto code = [](N note, std::string code) {
    PairingView v;
    v.panel_address = "https://panel";
    v.user_code = std::move(code);
    v.verification_link = "https://panel/pair?c=1";
    v.note = std::move(note);
    return v;
  };
  // Gives a default note when the phase is not pairing, so checks need no pointer test.
  const auto note_of = [](const PosState& s) { return s.phase.pairing() ? s.phase.pairing()->note : N{}; };

  {  // first start: Requesting, then the code with Waiting
    auto [state, rx] = StateSender::create();
    // Starting with Requesting gives a view holding only the panel address and the note, and the
    // link tag stays 0.
    state.start_pairing("https://panel", N::Requesting{});
    PosState s = rx.get();
    ASSERT_TRUE(s.phase.pairing());
    EXPECT_EQ(*s.phase.pairing(), (PairingView{"https://panel", {}, {}, N::Requesting{}, {}}));
    EXPECT_EQ(s.link.tag(), 0);
    // A code shown with a Requesting note is published with Waiting instead, and the link tag
    // moves to 1.
    state.show_pairing_code(code(N::Requesting{}, "ABC"));
    s = rx.get();
    EXPECT_EQ(note_of(s), N{N::Waiting{}});
    EXPECT_EQ(s.link.tag(), 1);
  }
  {  // after a revocation the note stays while a code is requested and when it arrives
    auto [state, rx] = StateSender::create();
    state.set_snapshot_state(snapshot_with_rooms({"a"}));
    state.show_bill_view(Command::OpenBill{"A"});
    state.show_settings(SettingsScreen{});
    state.open_network_screen(false);
    state.open_day_close();
    // Resetting clears bill view, settings and day close but keeps the network screen, and the
    // pairing view has an empty panel address.
    state.reset_to_pairing(N::Revoked{});
    PosState s = rx.get();
    // The forgotten business's day goes with its bill and settings; the Wi-Fi screen may be
    // needed to pair again.
    EXPECT_FALSE(s.bill_view || s.settings || s.day_close);
    EXPECT_TRUE(s.network_screen);
    EXPECT_EQ(*s.phase.pairing(), (PairingView{"", {}, {}, N::Revoked{}, {}}));

    // A Revoked note is kept both on start and when the new code arrives, instead of turning into
    // Waiting.
    state.start_pairing("https://panel", N::Revoked{});
    EXPECT_EQ(note_of(rx.get()), N{N::Revoked{}});
    state.show_pairing_code(code(N::Revoked{}, "NEW"));
    s = rx.get();
    EXPECT_EQ(note_of(s), N{N::Revoked{}});
    EXPECT_EQ(s.phase.pairing()->user_code, "NEW");
  }
  {  // a denied code: the old code stays until the new one comes, shown with Denied
    auto [state, rx] = StateSender::create();
    state.start_pairing("https://panel", N::Requesting{});
    state.show_pairing_code(code(N::Requesting{}, "OLD"));
    // Restarting with Denied keeps the view, so the old code is still shown until a new one comes.
    state.start_pairing("https://panel", N::Denied{});
    EXPECT_EQ(rx.get().phase.pairing()->user_code, "OLD");
    state.show_pairing_code(code(N::Denied{}, "NEW"));
    EXPECT_EQ(note_of(rx.get()), N{N::Denied{}});
    // A loop back at Requesting resets the view.
    state.start_pairing("https://panel", N::Requesting{});
    EXPECT_EQ(rx.get().phase.pairing()->user_code, std::nullopt);
  }
  {  // a failed request writes the error only while pairing
    auto [state, rx] = StateSender::create();
    LinkStatus::Offline offline;
    offline.retry_in_secs = 4;
    // Outside pairing a failure only sets the link status; the phase stays Starting and no note is
    // written.
    state.pairing_failed(offline, api::ApiError::network("refused"));
    PosState s = rx.get();
    EXPECT_TRUE(std::holds_alternative<SessionPhase::Starting>(s.phase.value));
    EXPECT_EQ(s.link, LinkStatus{offline});
    state.start_pairing("https://panel", N::Requesting{});
    // While pairing, a network error becomes an Error note with a fixed message instead of the raw
    // error text.
    state.pairing_failed(offline, api::ApiError::network("refused"));
    EXPECT_EQ(note_of(rx.get()), N{N::Error{"Sunucuya ulaşılamıyor. Ağ bağlantısını denetleyin."}});
    // The error stays across the next cycle's start and onto the next code.
    state.start_pairing("https://panel", note_of(rx.get()));
    state.show_pairing_code(code(note_of(rx.get()), "C"));
    EXPECT_EQ(note_of(rx.get()), N{N::Error{"Sunucuya ulaşılamıyor. Ağ bağlantısını denetleyin."}});
  }
}

// An update equal to the current network status keeps the value but still signals readers.
TEST(ControllerState, EqualNetworkStatusLeavesThePartButWakesTheReaders) {
  auto [state, rx] = StateSender::create();
  NetworkStatus wifi;
  wifi.kind = network::ConnectionKind::Wifi;
  wifi.ssid = "Kafe";
  wifi.managed = true;
  state.set_network_status(wifi);
  EXPECT_EQ(rx.get().network, wifi);
  // After mark_seen, has_changed is true only because the equal update published a new version.
  rx.mark_seen();
  state.set_network_status(wifi);
  EXPECT_TRUE(rx.has_changed());
  EXPECT_EQ(rx.get().network, wifi);

  // The list reaches only an open screen; two openings give a fresh screen each time.
  state.set_network_and_list(NetworkStatus{}, {WifiNetwork{.ssid = "A", .id = "1", .saved_id = std::nullopt}});
  EXPECT_FALSE(rx.get().network_screen);
  EXPECT_EQ(rx.get().network, NetworkStatus{});
  state.open_network_screen(true);
  // Opening gives an empty, loading screen whose last field follows the argument.
  EXPECT_EQ(rx.get().network_screen, (NetworkScreen{{}, {}, {}, 0, true, true}));
  state.set_network_and_list(wifi, {WifiNetwork{.ssid = "A", .id = "1", .saved_id = std::nullopt}});
  state.set_connecting("A");
  state.finish_network_command("Parola yanlış.");
  // The message from finish_network_command becomes the screen's error, with the list kept, the
  // count at 1 and loading ended.
  EXPECT_EQ(rx.get().network_screen, (NetworkScreen{{WifiNetwork{.ssid = "A", .id = "1", .saved_id = std::nullopt}}, {}, "Parola yanlış.", 1, false, true}));
  // Starting a new connection clears the previous error.
  state.set_connecting("B");
  EXPECT_EQ(rx.get().network_screen->error, std::nullopt);
  // Reopening replaces the screen with a fresh one, this time with the last field false.
  state.open_network_screen(false);
  EXPECT_EQ(rx.get().network_screen, (NetworkScreen{{}, {}, {}, 0, true, false}));
}

TEST(ControllerState, PrinterNoticesAndThePrintingFlag) {
  auto [state, rx] = StateSender::create();
  PrinterStatus queued;
  queued.queued = {"Test sayfası"};
  queued.last_error = "Yazıcı yanıt vermedi (3 sn).";

  struct Step {
    std::function<void(StateSender&)> update;
    std::optional<Notice> notice;
  };
  const Step steps[] = {
      {[&](StateSender& s) { s.finish_print(queued, "Yazıcı yanıt vermedi (3 sn).", "Test sayfası"); },
       Notice{"Test sayfası basılamadı: Yazıcı yanıt vermedi (3 sn).", true}},
      {[&](StateSender& s) { s.finish_resend(PrinterStatus{}, printer::RetryResult(std::size_t{2})); },
       Notice{"2 fiş basıldı.", false}},
      {[&](StateSender& s) { s.finish_resend(queued, printer::RetryResult(printer::PrinterError::timeout())); },
       Notice{"Yeniden yazdırılamadı: Yazıcı yanıt vermedi (3 sn).", true}},
      {[&](StateSender& s) { s.printer_saved(PrinterStatus{}, true); }, Notice{"Yazıcı ayarı kaydedildi.", false}},
      {[&](StateSender& s) { s.printer_saved(PrinterStatus{}, false); }, Notice{"Yazıcı ayarı kaydedilemedi.", true}},
      {[&](StateSender& s) { s.notice_no_printer(); }, Notice{"Yazıcı tanımlı değil; Ayarlar'dan ekleyin.", true}},
  };
  // Each step clears the notice and sets the printing flag first, so its own notice and flag
  // change are all that is checked.
  for (const auto& step : steps) {
    state.clear_notice();
    state.mark_printing();
    EXPECT_TRUE(rx.get().printer.printing);
    step.update(state);
    const PosState s = rx.get();
    EXPECT_EQ(s.notice, step.notice);
    // The printing flag is not checked for notice_no_printer.
    if (step.notice->text != "Yazıcı tanımlı değil; Ayarlar'dan ekleyin.") {
      EXPECT_FALSE(s.printer.printing) << step.notice->text;
    }
  }
  // A successful print writes no notice.
  state.clear_notice();
  // A print with no error text writes no notice at all.
  state.finish_print(PrinterStatus{}, std::nullopt, "Test sayfası");
  EXPECT_FALSE(rx.get().notice);

  PrinterConfig usb{PrinterTarget{PrinterTarget::Usb{"/dev/usb/lp0"}}, CodePage::ASCII};
  state.set_printer_status(queued);
  // The expected status holds the USB config with an empty queue, no error and printing false.
  state.publish_printer_config(usb);
  EXPECT_EQ(rx.get().printer, (PrinterStatus{{}, std::nullopt, usb, false}));
}

// Settings results change the screen only while it is open; notices are written either way.
TEST(ControllerState, SettingsUpdatesOnlyReachAnOpenScreen) {
  auto [state, rx] = StateSender::create();
  // With no settings screen these two calls publish no screen.
  state.set_unlock_result(std::nullopt);
  state.server_url_invalid();
  EXPECT_FALSE(rx.get().settings);
  state.server_url_saved("https://a", false);  // the notice is written without the screen
  EXPECT_EQ(rx.get().notice, (Notice{"Sunucu adresi kaydedilemedi.", true}));

  state.show_settings(SettingsScreen{"https://old", "0.1.0", "Kasa", std::nullopt, std::nullopt, 0, false});
  // A message means the unlock failed; an empty result unlocks and clears the message.
  state.set_unlock_result("PIN yanlış. Kalan deneme: 4.");
  EXPECT_EQ(rx.get().settings->message, "PIN yanlış. Kalan deneme: 4.");
  EXPECT_FALSE(rx.get().settings->unlocked);
  state.set_unlock_result(std::nullopt);
  EXPECT_TRUE(rx.get().settings->unlocked);
  EXPECT_EQ(rx.get().settings->message, std::nullopt);

  // An invalid address shows its message on the screen, not as a notice.
  state.server_url_invalid();
  EXPECT_EQ(rx.get().settings->message, "Adres http:// ya da https:// ile başlamalı.");
  // A saved address replaces the screen's URL, and the notice says it takes effect after a
  // restart.
  state.server_url_saved("https://new", true);
  EXPECT_EQ(rx.get().settings->server_url, "https://new");
  EXPECT_EQ(rx.get().notice, (Notice{"Sunucu adresi kaydedildi; duvo yeniden başlatılınca geçerli olur.", false}));
  state.rotation_saved(90, true);
  EXPECT_EQ(rx.get().settings->rotation, 90);
  EXPECT_EQ(rx.get().notice, (Notice{"Ekran yönü kaydedildi; yeniden başlatınca uygulanır.", false}));
  // A failed rotation save writes an error notice; the rotation value is not checked after it.
  state.rotation_saved(180, false);
  EXPECT_EQ(rx.get().notice, (Notice{"Ekran yönü kaydedilemedi.", true}));

  // An offer publishes its link as available_link; clearing the offer clears both the release and
  // the link.
  state.set_available_release(ReleaseOffer{"0.2.0", "https://panel/duvo/indir"});
  EXPECT_EQ(rx.get().available_link, "https://panel/duvo/indir");
  state.set_available_release(std::nullopt);
  EXPECT_FALSE(rx.get().available_release || rx.get().available_link);
}

}  // namespace
}  // namespace pos_core::controller
