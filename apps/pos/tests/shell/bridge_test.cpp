// The bridge from the controller's state cell to QML: one queued call at a time, parts that
// signal only when what they show changed, lists changed row by row and never reset.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "app/bridge.hpp"
#include "app/keyed_list_model.hpp"
#include "gui_app.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

namespace {

using namespace pos_app::app;
using namespace std::chrono_literals;
using pos_app::platform::PlatformKind;
namespace controller = pos_core::controller;

void drain() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

pos_core::NetworkStatus wifi(int signal) {
  pos_core::NetworkStatus status;
  status.managed = true;
  status.wifi_enabled = true;
  status.kind = pos_core::network::ConnectionKind::Wifi;
  status.ssid = "Kafe";
  status.signal = static_cast<std::uint8_t>(signal);
  return status;
}

std::shared_ptr<const pos_core::Snapshot> snapshot_with(std::vector<std::pair<std::string, std::string>> rooms) {
  auto snapshot = std::make_shared<pos_core::Snapshot>();
  snapshot->business.name = "Deniz";
  for (auto& [id, name] : rooms) {
    pos_core::Room room;
    room.id = id;
    room.name = name;
    snapshot->rooms.push_back(std::move(room));
  }
  return snapshot;
}

struct Fixture {
  Fixture() : cell(controller::StateSender::create()), sender(cell.first) {
    gui_app();
    bridge.attach(cell.second, PlatformKind::Linux);
  }
  std::pair<controller::StateSender, controller::StateReceiver> cell;
  controller::StateSender& sender;
  StateBridge bridge;
};

TEST(Bridge, UpdatesFromAnotherThreadCoalesceIntoOneCall) {
  Fixture f;
  ASSERT_EQ(f.bridge.refreshes(), 1u);  // the copy made when attaching
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) f.sender.set_network_status(wifi(i % 100));
  });
  worker.join();
  // The GUI thread has not run: one call is queued, the other 999 updates found it pending.
  EXPECT_EQ(f.bridge.refreshes(), 1u);
  drain();
  EXPECT_EQ(f.bridge.refreshes(), 2u);
  EXPECT_EQ(f.bridge.network()->label(), "Wi-Fi · Kafe · %99");
  EXPECT_EQ(f.bridge.version(), f.sender.version());
  // Once that call ran, the next update posts again.
  f.sender.set_network_status(wifi(5));
  drain();
  EXPECT_EQ(f.bridge.refreshes(), 3u);
  EXPECT_EQ(f.bridge.network()->label(), "Wi-Fi · Kafe · %5");
}

TEST(Bridge, NetworkUpdatesTouchTheNetworkPartAlone) {
  Fixture f;
  f.sender.set_snapshot_state(snapshot_with({{"r1", "Salon"}, {"r2", "Bahçe"}}));
  f.sender.add_in_flight("order:1");
  drain();
  QSignalSpy pairing(f.bridge.pairing(), &PairingPart::changed);
  QSignalSpy link(f.bridge.link(), &LinkPart::changed);
  QSignalSpy notice(f.bridge.notice(), &NoticePart::changed);
  QSignalSpy printer(f.bridge.printer(), &PrinterPart::changed);
  QSignalSpy screens(&f.bridge, &StateBridge::screensChanged);
  QSignalSpy network(f.bridge.network(), &NetworkPart::changed);
  QSignalSpy rooms_layout(f.bridge.rooms(), &QAbstractItemModel::layoutChanged);
  QSignalSpy rooms_data(f.bridge.rooms(), &QAbstractItemModel::dataChanged);
  QSignalSpy rooms_reset(f.bridge.rooms(), &QAbstractItemModel::modelReset);
  QSignalSpy keys_inserted(f.bridge.in_flight(), &QAbstractItemModel::rowsInserted);
  QSignalSpy keys_removed(f.bridge.in_flight(), &QAbstractItemModel::rowsRemoved);
  for (int i = 0; i < 5; ++i) {
    f.sender.set_network_status(wifi(40 + i));
    drain();
  }
  // The same status again: nothing at all.
  f.sender.set_network_status(wifi(44));
  drain();
  EXPECT_EQ(network.count(), 5);
  EXPECT_EQ(pairing.count() + link.count() + notice.count() + printer.count() + screens.count(), 0);
  EXPECT_EQ(rooms_layout.count() + rooms_data.count() + rooms_reset.count(), 0);
  EXPECT_EQ(keys_inserted.count() + keys_removed.count(), 0);
  EXPECT_EQ(f.bridge.network()->status().value("signal").toInt(), 44);
}

TEST(Bridge, ListsChangeByKey) {
  Fixture f;
  QAbstractItemModelTester rooms_tester(f.bridge.rooms());
  QAbstractItemModelTester keys_tester(f.bridge.in_flight());
  QSignalSpy reset(f.bridge.rooms(), &QAbstractItemModel::modelReset);
  QSignalSpy inserted(f.bridge.rooms(), &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(f.bridge.rooms(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy data(f.bridge.rooms(), &QAbstractItemModel::dataChanged);

  f.sender.set_snapshot_state(snapshot_with({{"r1", "Salon"}, {"r2", "Bahçe"}}));
  drain();
  ASSERT_EQ(f.bridge.rooms()->count(), 2);
  EXPECT_EQ(inserted.count(), 2);
  // A new snapshot with the same rooms changes no row.
  f.sender.set_snapshot_state(snapshot_with({{"r1", "Salon"}, {"r2", "Bahçe"}}));
  drain();
  EXPECT_EQ(inserted.count() + removed.count() + data.count(), 2);
  // One room renamed, one gone, one new.
  f.sender.set_snapshot_state(snapshot_with({{"r2", "Teras"}, {"r3", "Üst kat"}}));
  drain();
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(inserted.count(), 3);
  EXPECT_EQ(data.count(), 1);
  EXPECT_EQ(f.bridge.rooms()->keyAt(0), "r2");
  EXPECT_EQ(f.bridge.rooms()->data(f.bridge.rooms()->index(0), Qt::UserRole + 1).toString(), "Teras");
  EXPECT_EQ(f.bridge.rooms()->keyAt(1), "r3");
  EXPECT_EQ(reset.count(), 0);

  QSignalSpy keys_inserted(f.bridge.in_flight(), &QAbstractItemModel::rowsInserted);
  QSignalSpy keys_removed(f.bridge.in_flight(), &QAbstractItemModel::rowsRemoved);
  f.sender.add_in_flight("t1");
  f.sender.add_in_flight("day:2026-03-01");
  f.sender.add_in_flight("t1");  // the same key twice is one row
  drain();
  EXPECT_EQ(f.bridge.in_flight()->count(), 2);
  EXPECT_TRUE(f.bridge.day_closing());
  f.sender.remove_in_flight("t1");
  drain();
  EXPECT_EQ(keys_inserted.count(), 2);
  EXPECT_EQ(keys_removed.count(), 1);
  EXPECT_EQ(f.bridge.in_flight()->keyAt(0), "day:2026-03-01");
}

TEST(Bridge, PairingPartAndScreens) {
  Fixture f;
  EXPECT_EQ(f.bridge.main_screen(), static_cast<int>(pos_app::ui::MainScreen::Starting));
  controller::PairingView view;
  view.user_code = "WDJB-MJHT";
  view.verification_link = "https://p.example/pair?code=WDJB-MJHT";
  view.note = controller::PairingNote::Denied{};
  view.expires_at = controller::UtcTime(1'800'000'000'123ms);
  f.sender.show_pairing_code(view);
  drain();
  EXPECT_EQ(f.bridge.phase(), 1);
  EXPECT_EQ(f.bridge.main_screen(), static_cast<int>(pos_app::ui::MainScreen::Pairing));
  EXPECT_EQ(f.bridge.pairing()->code(), "WDJB-MJHT");
  EXPECT_EQ(f.bridge.pairing()->address(), "https://p.example/pair");
  EXPECT_EQ(f.bridge.pairing()->link(), "https://p.example/pair?code=WDJB-MJHT");
  EXPECT_EQ(f.bridge.pairing()->note_colour(), pos_app::ui::to_qcolor(pos_app::ui::palette::red));
  EXPECT_EQ(f.bridge.pairing()->expires_at(), 1'800'000'000'123.0);
  EXPECT_EQ(f.bridge.link()->kind(), 1);

  f.sender.show_settings(controller::SettingsScreen{});
  drain();
  EXPECT_EQ(f.bridge.main_screen(), static_cast<int>(pos_app::ui::MainScreen::Settings));

  controller::LinkStatus::Offline offline;
  offline.reason = controller::OfflineReason::NoNetwork;
  offline.next_retry_at = controller::UtcTime(1'800'000'010'000ms);
  f.sender.set_offline(offline);
  drain();
  EXPECT_FALSE(f.bridge.offline_shown()) << "never while pairing";
  EXPECT_EQ(f.bridge.link()->reason(), 0);
  EXPECT_EQ(f.bridge.link()->next_retry_at(), 1'800'000'010'000.0);
  EXPECT_TRUE(std::isnan(f.bridge.link()->last_online()));

  f.sender.set_snapshot_state(snapshot_with({}));
  drain();
  EXPECT_TRUE(f.bridge.offline_shown());
  EXPECT_TRUE(f.bridge.pairing()->code().isEmpty());
  EXPECT_EQ(f.bridge.business_name(), "Deniz");
  EXPECT_EQ(f.bridge.time_zone(), "Europe/Istanbul");
}

// Bridges come and go while another thread keeps updating the cell. Each goes with a call
// queued for it (the last update below makes sure of one), and none of those calls may reach
// the GUI thread after its bridge went.
TEST(Bridge, GoesAwayWhileTheControllerKeepsUpdating) {
  gui_app();
  auto [sender, receiver] = controller::StateSender::create();
  std::atomic<bool> stop{false};
  std::thread worker([&, &sender = sender] {
    int i = 0;
    while (!stop) sender.set_network_status(wifi(++i % 100));
  });
  const std::uint64_t late_before = StateBridge::late_calls();
  for (int round = 0; round < 50; ++round) {
    auto bridge = std::make_unique<StateBridge>();
    bridge->attach(receiver, PlatformKind::Kiosk);
    // The worker's updates reach the bridge while it is there (beyond the copy made when attaching).
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->refreshes() > 1; })) << "round " << round;
    sender.set_network_status(wifi(100 + round));
    bridge.reset();
    drain();
  }
  stop = true;
  worker.join();
  EXPECT_EQ(StateBridge::late_calls() - late_before, 0u);
}

// The model against random targets: each sync ends in the target's rows, the model's signals
// stay consistent (the tester checks them) and nothing is ever reset.
TEST(KeyedList, SyncReachesAnyTargetWithoutReset) {
  gui_app();
  KeyedListModel model({"name", "count"});
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<KeyedListModel::Row> target;
    // Small lists with many repeats, and now and then a long one shuffled.
    const bool long_list = round % 10 == 9;
    const int n = static_cast<int>(long_list ? 40 + random() % 20 : random() % 9);
    for (int i = 0; i < n; ++i) {
      const QString key = QString::number(random() % (long_list ? 60 : 12));
      target.push_back({key, {QString("n") + key, static_cast<int>(random() % 3)}});
    }
    std::vector<KeyedListModel::Row> expected;
    for (const auto& row : target) {
      if (std::none_of(expected.begin(), expected.end(), [&](const auto& e) { return e.key == row.key; }))
        expected.push_back(row);
    }
    model.sync(target);
    ASSERT_EQ(model.rows(), expected) << "round " << round;
    ASSERT_EQ(model.rowCount(), static_cast<int>(expected.size()));
  }
  EXPECT_EQ(reset.count(), 0);
}

TEST(KeyedList, UnchangedRowsAreLeftAlone) {
  gui_app();
  KeyedListModel model({"name"});
  model.sync({{"a", {"A"}}, {"b", {"B"}}, {"c", {"C"}}});
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
  model.sync({{"a", {"A"}}, {"c", {"C2"}}});
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(data.count(), 1);
  EXPECT_EQ(data.at(0).at(0).toModelIndex().row(), 1);
  model.sync({{"c", {"C2"}}, {"a", {"A"}}});
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(data.count(), 1);
  EXPECT_EQ(model.roleNames().value(Qt::UserRole), "key");
  EXPECT_EQ(model.roleNames().value(Qt::UserRole + 1), "name");
}

// A row that goes far down or up is one move; the rows it passes stay where they are.
TEST(KeyedList, OneRowMovedFarIsOneMove) {
  gui_app();
  KeyedListModel model({"name"});
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  std::vector<KeyedListModel::Row> rows;
  for (int i = 0; i < 50; ++i) rows.push_back({QString::number(i), {QString::number(i)}});
  model.sync(rows);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  std::rotate(rows.begin() + 3, rows.begin() + 4, rows.end());  // row 3 to the end
  model.sync(rows);
  EXPECT_EQ(moved.count(), 1);
  EXPECT_EQ(model.rows(), rows);
  std::rotate(rows.begin() + 1, rows.end() - 1, rows.end());  // and back up to place 1
  model.sync(rows);
  EXPECT_EQ(moved.count(), 2);
  EXPECT_EQ(model.rows(), rows);
}

}  // namespace
