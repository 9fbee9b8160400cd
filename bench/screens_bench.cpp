// The tables screen and the order-entry panel, built from the app's QML module in a window of
// 1366 x 800 and fed a generated large business: 200 tables in 8 rooms, 300 active orders and
// 20 guest requests (every one a card of the pending panel), and a menu of 2 000 products in 40
// categories, each product with two modifier groups. The state comes through the real
// StateSender and bridge; the presses and keys go to the window as input events.
//
// What is measured: the GUI thread's work from a change until the frame that shows it has been
// swapped. Each sample starts idle (the pointer already resting on the element to press, no
// frame pending). The clock starts; the change is made on the GUI thread: a state published
// (the bridge's queued copy then runs at once), or a press and release, or a key, each sent to
// the window directly (QTest's helpers run the event loop in between, which would draw a frame
// inside the sample). Then the window is asked for a frame (update(), so the sample ends in a
// frame even when no pixel changed) and the sample ends with the first frame whose sync began
// after the change (QQuickWindow::frameSwapped); a frame drawn during the change counts as part
// of it. A sample thus holds the bridge's copy, the view model's update, the bindings and
// delegates, the polish (layouts, views making their delegates), the scene graph's sync and the
// render. Per sample: the wall time to the swap; the GUI thread's time, which the target is
// judged by (the same, or with a render thread the time until the sync is over: the GUI thread
// is blocked through the sync and free after it); and the GUI thread's own CPU time over the
// interval (without time spent waiting for the machine or for a render thread). Qt's idle
// delay before an update request (QT_QPA_UPDATE_IDLE_TIME, 5 ms) is set to 0 unless given, so
// no sample holds a wait that is not work. Printed per case: median and worst over N samples
// beside the target, and the median of each phase (change; up to the sync, i.e. the polish;
// sync; render and swap).
//
// The offscreen platform has no OpenGL, so there the default scene graph is the software one
// (as with QT_QUICK_BACKEND=software): everything, the render included, runs on the GUI
// thread. With an X server (QT_QPA_PLATFORM=xcb under xvfb-run) the default is OpenGL through
// QRhi with a render thread; the GUI thread then waits only for the sync, and the wall time
// also holds the render thread's work (there on Mesa's software rasteriser).
//
//   QT_QPA_PLATFORM=offscreen [QT_QUICK_BACKEND=software] screens_bench [--reps N] [--only TEXT] [--samples]
//
// --only runs the cases whose printed name holds TEXT ("tables", "switch category", …);
// --samples prints every sample's GUI-thread time.

#include "app/bridge.hpp"
#include "app/root_component.hpp"
#include "bill/bill_context.hpp"
#include "bill/bill_mode.hpp"
#include "controller/state.hpp"
#include "interaction/interaction.hpp"
#include "large_business.hpp"
#include "platform/platform.hpp"
#include "snapshot.hpp"
#include "tables/tables.hpp"
#include "ui/fonts.hpp"
#include "ui/on_screen_keyboard.hpp"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <fmt/format.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace controller = pos_core::controller;
using Clock = std::chrono::steady_clock;

// ---- measuring ----

double cpu_ms(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Sample {
  double wall_ms = 0;  // to the swap
  // The GUI thread busy with it: the wall time; with a render thread, up to the sync's end
  // (the GUI thread waits through the sync and is free once it is over).
  double gui_ms = 0;
  double cpu_ms = 0;
  // Where the wall time went: the change with what it posted (view model, bindings, delegates),
  // then up to the scene graph's sync (the update request, polish: layouts, views), the sync,
  // and the render with the swap.
  double change_ms = 0, polish_ms = 0, sync_ms = 0, render_ms = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void run_for(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until `done` holds; false after `ms` without.
bool wait_until(const std::function<bool()>& done, int ms = 10'000) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

class Frames {
 public:
  explicit Frames(QQuickWindow* window) : window_(window) { pthread_getcpuclockid(pthread_self(), &gui_clock_); }

  // One sample: `act` on the GUI thread, then until the next frame is swapped.
  Sample measure(const std::function<void()>& act) {
    run_for(40);  // idle: whatever the previous sample left is drawn
    // Only a frame begun after the change counts; one drawn during it (the press of a click asks
    // for one) is part of the change.
    std::atomic<bool> armed{false}, swapped{false}, syncing{false}, synced{false}, threaded{false};
    Clock::time_point changed, sync_start, sync_end, end;
    double cpu_end = 0;
    QEventLoop loop;
    const auto on_sync = QObject::connect(
        window_, &QQuickWindow::beforeSynchronizing, window_,
        [&] {
          if (armed && !syncing.exchange(true)) sync_start = Clock::now();
        },
        Qt::DirectConnection);
    const auto on_synced = QObject::connect(
        window_, &QQuickWindow::afterSynchronizing, window_,
        [&] {
          if (syncing && !synced.exchange(true)) sync_end = Clock::now();
        },
        Qt::DirectConnection);
    const auto connection = QObject::connect(
        window_, &QQuickWindow::frameSwapped, window_,
        [&] {
          if (!synced || swapped.exchange(true)) return;
          end = Clock::now();
          cpu_end = cpu_ms(gui_clock_);
          threaded = QThread::currentThread() != window_->thread();
          QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    const double cpu_start = cpu_ms(gui_clock_);
    const auto start = Clock::now();
    act();
    // What the change posted (the bridge's queued copy) runs now, before the frame is asked for.
    QCoreApplication::sendPostedEvents();
    changed = Clock::now();
    armed = true;
    window_->update();
    if (!swapped) {
      guard.start(10'000);
      loop.exec();
    }
    QObject::disconnect(connection);
    QObject::disconnect(on_sync);
    QObject::disconnect(on_synced);
    if (!swapped) {
      std::fprintf(stderr, "no frame within 10 s\n");
      std::exit(1);
    }
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    Sample sample;
    sample.wall_ms = ms(end - start);
    sample.cpu_ms = cpu_end - cpu_start;
    sample.change_ms = ms(changed - start);
    sample.polish_ms = ms(sync_start - changed);
    sample.sync_ms = ms(sync_end - sync_start);
    sample.render_ms = ms(end - sync_end);
    sample.gui_ms = threaded ? ms(sync_end - start) : sample.wall_ms;
    if (threaded) render_thread_ = true;
    return sample;
  }

  // Some frame was swapped on a thread of its own (the threaded render loop).
  bool render_thread() const { return render_thread_; }

 private:
  QQuickWindow* window_;
  clockid_t gui_clock_{};
  bool render_thread_ = false;
};

std::string describe(QQuickWindow* window, const Frames& frames) {
  const char* api = "other";
  switch (window->rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::Software: api = "software"; break;
    case QSGRendererInterface::OpenGL: api = "OpenGL (QRhi)"; break;
    case QSGRendererInterface::Vulkan: api = "Vulkan (QRhi)"; break;
    default: break;
  }
  return fmt::format("{}, frames rendered on {}", api, frames.render_thread() ? "a render thread" : "the GUI thread");
}

// The cases asked for: those whose name holds --only's text, or all.
std::string only_cases;
bool print_samples = false;  // --samples: every sample's GUI-thread time, in order
bool wanted(std::string_view name) { return name.find(only_cases) != std::string_view::npos; }

void report(const char* name, const std::vector<Sample>& samples, double target_ms) {
  if (samples.empty()) return;
  std::vector<double> gui, wall, cpu;
  for (const Sample& s : samples) {
    gui.push_back(s.gui_ms);
    wall.push_back(s.wall_ms);
    cpu.push_back(s.cpu_ms);
  }
  const auto worst = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  const double gui_median = median(gui);
  const double gui_worst = worst(gui);
  std::printf("%-40s GUI thread median %7.2f ms worst %7.2f ms (target %g ms: %s)\n", name, gui_median, gui_worst,
              target_ms, gui_worst <= target_ms ? "met" : (gui_median <= target_ms ? "median met, worst over" : "NOT MET"));
  std::printf("%-40s to the swap median %7.2f ms worst %7.2f ms; GUI CPU median %7.2f ms worst %7.2f ms\n", "",
              median(wall), worst(wall), median(cpu), worst(cpu));
  const auto part = [&](double Sample::*field) {
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(s.*field);
    return median(v);
  };
  if (print_samples) {
    std::printf("%-40s samples:", "");
    for (double w : gui) std::printf(" %.1f", w);
    std::printf("\n");
  }
  std::printf("%-40s medians: change %.2f, to sync (polish) %.2f, sync %.2f, render %.2f ms\n", "", part(&Sample::change_ms),
              part(&Sample::polish_ms), part(&Sample::sync_ms), part(&Sample::render_ms));
}

// ---- finding and pressing elements ----

void collect(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& out) {
  if (item->isVisible() && item->property("accessibleName").toString() == name) out.push_back(item);
  for (QQuickItem* child : item->childItems()) collect(child, name, out);
}

QQuickItem* find(QQuickWindow* window, const QString& name) {
  std::vector<QQuickItem*> out;
  collect(window->contentItem(), name, out);
  return out.empty() ? nullptr : out.front();
}

QQuickItem* named(QQuickItem* item, const QString& object_name) {
  if (item->objectName() == object_name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = named(child, object_name)) return found;
  }
  return nullptr;
}

// The note as the editor shows it.
QString shown_note(QQuickWindow* window) {
  QQuickItem* text = named(window->contentItem(), QStringLiteral("noteShown"));
  return text ? text->property("text").toString() : QString();
}

// What the frame just drawn must hold.
QQuickItem* shown_now(QQuickWindow* window, const QString& name) {
  QQuickItem* item = find(window, name);
  if (item == nullptr) {
    std::fprintf(stderr, "\"%s\" is not in the frame\n", name.toUtf8().constData());
    std::exit(1);
  }
  return item;
}

QQuickItem* need(QQuickWindow* window, const QString& name) {
  QQuickItem* item = nullptr;
  if (!wait_until([&] { return (item = find(window, name)) != nullptr; })) {
    std::fprintf(stderr, "no element named \"%s\"\n", name.toUtf8().constData());
    std::exit(1);
  }
  return item;
}

QPointF centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

void click(QQuickWindow* window, QQuickItem* item) {
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(item).toPoint());
}

// The pointer comes to rest over the item (the hover a click begins with; not measured).
void hover(QQuickWindow* window, QQuickItem* item) {
  QTest::mouseMove(window, centre(item).toPoint());
}

// Press and release, delivered to the window at once: nothing else runs in between (QTest's
// helpers run the event loop, which may draw a frame inside the sample).
void press(QQuickWindow* window, QQuickItem* item) {
  const QPointF at = centre(item);
  const QPointF global = window->mapToGlobal(at);
  QMouseEvent down(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &up);
}

void type(QQuickWindow* window, char letter) {
  const QString text(QLatin1Char{letter});
  QKeyEvent down(QEvent::KeyPress, Qt::Key_A + (letter - 'a'), Qt::NoModifier, text);
  QCoreApplication::sendEvent(window, &down);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_A + (letter - 'a'), Qt::NoModifier, text);
  QCoreApplication::sendEvent(window, &up);
}

QQuickWindow* create_window(QQmlEngine& engine, const char* qml) {
  QQmlComponent component(&engine);
  component.setData(qml, QUrl(QStringLiteral("qrc:/screens_bench/harness.qml")));
  QObject* object = component.create();
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (window == nullptr) {
    std::fprintf(stderr, "the harness does not load: %s\n", component.errorString().toUtf8().constData());
    std::exit(1);
  }
  pos_app::interaction::Interaction::of(&engine)->attachWindow(window);
  if (!wait_until([&] { return window->isExposed(); })) {
    std::fprintf(stderr, "the window is never exposed\n");
    std::exit(1);
  }
  run_for(200);
  return window;
}

const char* const kTablesHarness = R"(
import QtQuick
import Duvo

Window {
    width: 1366
    height: 800
    visible: true
    TablesScreen { anchors.fill: parent }
}
)";

// As the bill screen holds the panel: its context, and the panel while the mode is order entry.
const char* const kOrderHarness = R"(
import QtQuick
import Duvo

Window {
    width: 1366
    height: 800
    visible: true
    property alias context: context
    color: Theme.background
    BillContext { id: context }
    Loader {
        anchors.fill: parent
        active: context.mode === 1
        sourceComponent: OrderEntryPanel { bill: context }
    }
}
)";

// ---- the cases ----

void tables_cases(QQmlEngine& engine, controller::StateSender& state, const pos_core::Snapshot& business, int reps) {
  // The business, and the same with one order changed (a new version of it), as an event applied
  // by the controller publishes it. The order is the oldest awaiting confirmation: the first card
  // of the panel. Accepted, its card moves down into the kitchen's part (past some 200 cards);
  // back to awaiting, it moves up again; a new note changes the card in place.
  const auto base = std::make_shared<const pos_core::Snapshot>(business);
  const auto with_order = [&](auto&& change) {
    auto snapshot = std::make_shared<pos_core::Snapshot>(business);
    pos_core::Order& order = snapshot->active_orders.front();
    change(order);
    order.version += 1;
    order.updated_at.seconds += 60;
    return std::shared_ptr<const pos_core::Snapshot>(std::move(snapshot));
  };
  const auto accepted = with_order([](pos_core::Order& o) { o.status = pos_core::OrderStatus::Accepted; });
  const auto noted = with_order([](pos_core::Order& o) { o.note = "Bir çatal daha"; });

  state.set_snapshot_state(base);
  state.select_room("r-0");
  state.set_tables_view(false);
  QQuickWindow* window = create_window(engine, kTablesHarness);
  Frames frames(window);
  need(window, QStringLiteral("Oda Salon 1"));
  const pos_app::app::StateBridge* bridge = pos_app::app::StateBridge::of(&engine);

  const auto publish = [&](std::vector<Sample>& into, const std::shared_ptr<const pos_core::Snapshot>& snapshot) {
    into.push_back(frames.measure([&] { state.set_snapshot_state(snapshot); }));
    if (bridge->version() != state.version()) {
      std::fprintf(stderr, "the frame does not show the state\n");
      std::exit(1);
    }
  };
  std::vector<Sample> accept, unaccept, note, rooms, list_rooms;
  for (int i = 0; i < reps && (wanted("tables: one order accepted") || wanted("tables: one order back")); ++i) {
    publish(accept, accepted);
    publish(unaccept, base);
  }
  for (int i = 0; i < reps && wanted("tables: one order's note"); ++i) {
    publish(note, noted);
    publish(note, base);
  }
  if (!wanted("tables: one order accepted")) accept.clear();
  if (!wanted("tables: one order back")) unaccept.clear();
  for (int i = 0; i < reps && wanted("tables: switch room (floor plan)"); ++i) {
    const int room = (i + 1) % bench::kRooms;
    QQuickItem* tab = need(window, QString::fromStdString(fmt::format("Oda Salon {}", room + 1)));
    hover(window, tab);
    rooms.push_back(frames.measure([&] {
      press(window, tab);  // sends SelectRoom; the controller's answer is the state below
      state.select_room(fmt::format("r-{}", room));
    }));
    shown_now(window, QString::fromStdString(pos_app::tables::tile_name(business.tables[room])));
  }
  state.set_tables_view(true);
  for (int i = 0; i < reps && wanted("tables: switch room (list)"); ++i) {
    const int room = (i + 1) % bench::kRooms;
    QQuickItem* tab = need(window, QString::fromStdString(fmt::format("Oda Salon {}", room + 1)));
    hover(window, tab);
    list_rooms.push_back(frames.measure([&] {
      press(window, tab);
      state.select_room(fmt::format("r-{}", room));
    }));
    shown_now(window, QString::fromStdString(pos_app::tables::card_name(business.tables[room])));
  }
  std::printf("tables screen: %s\n", describe(window, frames).c_str());
  report("tables: one order accepted (card moves down)", accept, 16);
  report("tables: one order back (card moves up)", unaccept, 16);
  report("tables: one order's note (card in place)", note, 16);
  report("tables: switch room (floor plan)", rooms, 50);
  report("tables: switch room (list)", list_rooms, 50);
  // Gone before the next screen's samples, with the garbage it leaves.
  delete window;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  engine.collectGarbage();
  run_for(200);
}

void order_entry_cases(QQmlEngine& engine, controller::StateSender& state, const pos_core::Snapshot& business,
                       int reps) {
  state.set_snapshot_state(std::make_shared<const pos_core::Snapshot>(business));
  state.show_bill_view(controller::Command::OpenTable{"t-0"});
  state.bill_idle();
  pos_app::ui::OnScreenKeyboard::of(&engine)->set_shown(false);
  QQuickWindow* window = create_window(engine, kOrderHarness);
  auto* bill = qobject_cast<pos_app::bill::BillContext*>(window->property("context").value<QObject*>());
  if (bill == nullptr) {
    std::fprintf(stderr, "no bill context\n");
    return;
  }
  pos_app::bill::BillMode mode;
  mode.kind = pos_app::bill::BillModeKind::OrderEntry;
  bill->set_mode(mode);
  Frames frames(window);
  need(window, QStringLiteral("Siparişten vazgeç"));

  // The first four tabs are in view of the strip.
  std::vector<Sample> categories;
  for (int i = 0; i < reps && wanted("order entry: switch category"); ++i) {
    QQuickItem* tab = need(window, QString::fromStdString(fmt::format("Kategori Kategori {}", (i + 1) % 4 + 1)));
    const int first = (i + 1) % 4 * bench::kProductsPerCategory + 2;  // a tile of the new category's first row
    hover(window, tab);
    categories.push_back(frames.measure([&] { press(window, tab); }));
    shown_now(window, QString::fromStdString(fmt::format("Ürün {} {}", bench::kNames[first % 8], first)));
  }

  // Products of the grid's first two rows (of the category shown last); sold-out (every 13th)
  // and unpriced (every 17th) ones open nothing and are passed over.
  std::vector<Sample> dialog;
  const int shown = wanted("order entry: switch category") ? reps % 4 : 0;
  for (int k = 0; static_cast<int>(dialog.size()) < reps && wanted("order entry: open a product's dialog"); ++k) {
    const int id = shown * bench::kProductsPerCategory + k % 8;
    if (id % 13 == 0 || id % 17 == 0) continue;
    QQuickItem* tile = need(window, QString::fromStdString(fmt::format("Ürün {} {}", bench::kNames[id % 8], id)));
    hover(window, tile);
    dialog.push_back(frames.measure([&] { press(window, tile); }));
    QQuickItem* close = shown_now(window, QStringLiteral("Seçimden vazgeç"));
    click(window, close);
    if (!wait_until([&] { return find(window, QStringLiteral("Seçimden vazgeç")) == nullptr; })) std::exit(1);
  }

  // Typing in the order's note: a physical key, then a key of the on-screen keyboard. The note
  // is started afresh before it nears its 200 characters.
  const auto open_note = [&] {
    click(window, need(window, QStringLiteral("Sipariş notu")));
    need(window, QStringLiteral("Notu bırak"));
  };
  const auto close_note = [&] {
    click(window, need(window, QStringLiteral("Notu bırak")));
    if (!wait_until([&] { return find(window, QStringLiteral("Notu bırak")) == nullptr; })) std::exit(1);
  };
  std::vector<Sample> typed, pressed;
  open_note();
  for (int i = 0; i < reps && wanted("order entry: type a key into the note"); ++i) {
    if (i > 0 && i % 150 == 0) {
      close_note();
      open_note();
    }
    const char letter = static_cast<char>('a' + i % 26);
    typed.push_back(frames.measure([&] { type(window, letter); }));
    if (!shown_note(window).endsWith(QLatin1Char(letter))) {
      std::fprintf(stderr, "the key did not reach the note\n");
      std::exit(1);
    }
  }
  close_note();
  pos_app::ui::OnScreenKeyboard::of(&engine)->set_shown(true);
  open_note();
  for (int i = 0; i < reps && wanted("order entry: on-screen key into the note"); ++i) {
    if (i > 0 && i % 150 == 0) {
      close_note();
      open_note();
    }
    const QString name = QStringLiteral("Tuş ") + QChar(u'a' + i % 26);
    QQuickItem* key = need(window, name);
    hover(window, key);
    pressed.push_back(frames.measure([&] { press(window, key); }));
    if (!shown_note(window).endsWith(QChar(u'a' + i % 26))) {
      std::fprintf(stderr, "the on-screen key did not reach the note\n");
      std::exit(1);
    }
  }
  close_note();

  std::printf("order-entry panel: %s\n", describe(window, frames).c_str());
  report("order entry: switch category", categories, 50);
  report("order entry: open a product's dialog", dialog, 50);
  report("order entry: type a key into the note", typed, 16);
  report("order entry: on-screen key into the note", pressed, 16);
  delete window;
}

const char* env_or(const char* name, const char* none) {
  const char* value = std::getenv(name);
  return value && *value ? value : none;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 40;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--samples") {
      print_samples = true;
    } else if (arg == "--only" && i + 1 < argc) {
      only_cases = argv[++i];
    } else {
      std::fprintf(stderr, "usage: screens_bench [--reps N] [--only TEXT] [--samples]\n");
      return 2;
    }
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
  QGuiApplication app(argc, argv);
  pos_app::ui::register_fonts();

  const std::string text = bench::large_business_text();
  auto business = pos_core::Snapshot::deserialize(text);
  if (!business) {
    std::fprintf(stderr, "the generated business does not read: %s\n", business.error().message.c_str());
    return 1;
  }

  QQmlEngine engine;
  auto [sender, receiver] = controller::StateSender::create();
  pos_app::platform::Platform platform;
  platform.kind = pos_app::platform::PlatformKind::Linux;
  platform.keyboard_kind = pos_app::platform::keyboard_kind_of(platform.kind);
  platform.open_url = [](const std::string&) {};
  pos_app::app::prepare_root(engine, platform, std::move(receiver), controller::CommandSender{});
  sender.set_online();

  std::printf("business: %zu rooms, %zu tables, %zu active orders, %zu guest requests, %d products in %zu categories\n",
              business->rooms.size(), business->tables.size(), business->active_orders.size(),
              business->guest_requests.size(), bench::kCategories * bench::kProductsPerCategory,
              business->menu.categories.size());
  const auto any = [](std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), wanted);
  };
  if (any({"tables: one order accepted (card moves down)", "tables: one order back (card moves up)",
           "tables: one order's note (card in place)", "tables: switch room (floor plan)",
           "tables: switch room (list)"})) {
    tables_cases(engine, sender, *business, reps);
  }
  if (any({"order entry: switch category", "order entry: open a product's dialog",
           "order entry: type a key into the note", "order entry: on-screen key into the note"})) {
    order_entry_cases(engine, sender, *business, reps);
  }

  std::printf("platform %s, QT_QUICK_BACKEND %s, QSG_RENDER_LOOP %s, %d samples a case\n",
              QGuiApplication::platformName().toUtf8().constData(), env_or("QT_QUICK_BACKEND", "unset"),
              env_or("QSG_RENDER_LOOP", "unset"), reps);
  return 0;
}
