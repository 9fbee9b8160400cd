/*
 * Gives QML tests a FakeAdmin singleton that drives the controller's state directly. Most methods
 * turn their QML arguments into controller types and push them into the state sender of the
 * current FakeTill. startTill instead builds a whole demo till from the fake business. The const
 * queries read that till's printer tickets, business days and stored settings, and return empty
 * values when no till runs. Directories made by tempDir live as long as the FakeAdmin, and the
 * type is registered at application startup.
 */
#include "fake_admin.hpp"

#include <QCoreApplication>
#include <QQmlEngine>

#include <filesystem>
#include <fstream>

#include "business_day.hpp"
#include "controller/controller.hpp"
#include "fake_business.hpp"
#include "fake_support.hpp"
#include "fake_till.hpp"
#include "json.hpp"
#include "json/read.hpp"
#include "platform/platform.hpp"
#include "platform/platform_facts.hpp"
#include "snapshot.hpp"
#include "store/store.hpp"

namespace controller = pos_core::controller;
namespace fj = fake_cloud::json;

namespace {

// An empty QML string stands for an absent optional field, so it maps to nullopt rather than to an
// empty std::string.
std::optional<std::string> text_or_none(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

// Every state call below goes through this sender, so a FakeTill must be current when those
// methods run.
controller::StateSender& state() { return FakeTill::current()->sender(); }

// "quiet" empties orders and guest requests. "no-pin" rebuilds the device object entry by entry
// without pin_hash. Any other variant leaves the demo unchanged.
fj::Value scenario(const QString& variant) {
  fj::Value s = fake_cloud::Business::demo();
  if (variant == "quiet") {
    s.set("orders", fj::Array{});
    s.set("guest_requests", fj::Array{});
  } else if (variant == "no-pin") {
    fj::Object device;
    for (const auto& [key, value] : s.find("device")->as_object()) {
      if (key != "pin_hash") device.emplace_back(key, value);
    }
    s.set("device", fj::Value(std::move(device)));
  }
  return s;
}

}  // namespace

FakeAdmin::FakeAdmin(QObject* parent) : QObject(parent) {}

// stopTill resets the current FakeTill, so a running till is stopped here only while one is still
// current.
FakeAdmin::~FakeAdmin() {
  if (till_ && FakeTill::current()) stopTill();
}

// ---- settings ----

void FakeAdmin::openSettings(const QVariantMap& screen) {
  controller::SettingsScreen s;
  // A missing appVersion defaults to "0.1.0"; the other missing keys become false, empty text or 0
  // through QVariant's conversions.
  s.app_version = screen.value("appVersion", "0.1.0").toString().toStdString();
  s.unlocked = screen.value("unlocked").toBool();
  s.message = text_or_none(screen.value("message").toString());
  s.server_url = screen.value("serverUrl").toString().toStdString();
  s.rotation = static_cast<std::uint16_t>(screen.value("rotation").toInt());
  s.image_version = text_or_none(screen.value("imageVersion").toString());
  s.device_name = screen.value("deviceName").toString().toStdString();
  state().show_settings(std::move(s));
}

void FakeAdmin::unlockResult(const QString& error) { state().set_unlock_result(text_or_none(error)); }

// Both save reports are sent as successful.
void FakeAdmin::serverUrlSaved(const QString& url) { state().server_url_saved(url.toStdString(), true); }

void FakeAdmin::rotationSaved(int degrees) { state().rotation_saved(static_cast<std::uint16_t>(degrees), true); }

void FakeAdmin::closeSettings() { state().close_settings(); }

void FakeAdmin::setPrinter(const QString& kind, const QString& address, int port, const QString& codePage, int queued,
                           const QString& lastError) {
  pos_core::PrinterStatus status;
  // A kind other than "network" or "usb" leaves the default target, and any code page other than
  // "ASCII" maps to PC857.
  if (kind == "network") {
    status.config.target = pos_core::PrinterTarget{
        pos_core::PrinterTarget::Network{address.toStdString(), static_cast<std::uint16_t>(port)}};
  } else if (kind == "usb") {
    status.config.target = pos_core::PrinterTarget{pos_core::PrinterTarget::Usb{address.toStdString()}};
  }
  status.config.code_page = codePage == "ASCII" ? pos_core::CodePage::ASCII : pos_core::CodePage::PC857;
  // One placeholder entry per queued count; zero or a negative count queues none.
  for (int i = 0; i < queued; ++i) status.queued.push_back("Mutfak fişi");
  status.last_error = text_or_none(lastError);
  state().set_printer_status(std::move(status));
}

void FakeAdmin::setReleases(const QString& staged, const QString& available, const QString& link) {
  state().set_staged_release(text_or_none(staged));
  // An empty available text clears the offer, and an empty link becomes an offer without a link.
  if (available.isEmpty()) {
    state().set_available_release(std::nullopt);
  } else {
    state().set_available_release(controller::ReleaseOffer{available.toStdString(), text_or_none(link)});
  }
}

void FakeAdmin::setPlatform(int kind, int keyboardKind, const QString& configDir) {
  pos_app::platform::Platform platform;
  platform.kind = fake_support::kind_of(kind);
  platform.keyboard_kind = static_cast<std::uint8_t>(keyboardKind);
  if (!configDir.isEmpty()) platform.config_dir = std::filesystem::path(configDir.toStdString());
  // URLs are recorded and announced instead of opened, so tests can check them; the handler
  // captures this FakeAdmin.
  platform.open_url = [this](const std::string& url) {
    opened_urls_.append(QString::fromStdString(url));
    emit openedUrlsChanged();
  };
  pos_app::platform::PlatformFacts::of(FakeTill::current()->engine())->set(std::move(platform));
}

// Each call makes a new directory, kept in dirs_ until the FakeAdmin is destroyed.
QString FakeAdmin::tempDir() {
  dirs_.push_back(std::make_unique<TempDir>());
  return QString::fromStdString(dirs_.back()->path().string());
}

// The returned path is a regular file, so anything that treats it as a directory fails on it.
QString FakeAdmin::blockedDir() {
  const std::filesystem::path file = std::filesystem::path(tempDir().toStdString()) / "not-a-directory";
  std::ofstream(file) << "x";
  return QString::fromStdString(file.string());
}

bool FakeAdmin::fileExists(const QString& path) const {
  std::error_code ec;
  // The error_code overload reports a failure as false instead of throwing.
  return std::filesystem::exists(std::filesystem::path(path.toStdString()), ec);
}

// ---- day close ----

void FakeAdmin::openDayClose() { state().open_day_close(); }

// The demo's current day is edited as JSON and read back from text as a BusinessDay, so it goes
// through the same reader as real data. The method returns false when the day is missing or does
// not read.
bool FakeAdmin::loadDemoDay(const QString& status, bool automatic) {
  const fake_cloud::Business business(fake_cloud::Business::demo());
  auto json = business.business_day(business.current_business_day());
  if (!json) return false;
  json->set("status", status.toStdString());
  json->set("auto", automatic);
  auto day = pos_core::json::from_text<pos_core::BusinessDay>(fj::write(*json));
  if (!day) {
    qWarning("the demo's business day does not read: %s", day.error().message.c_str());
    return false;
  }
  state().day_loaded(std::move(*day));
  return true;
}

void FakeAdmin::dayFailed(const QString& text) { state().day_failed(text.toStdString()); }

// Open bills are changed in order: the first closedBills become Closed, the next voidBills Void,
// the rest keep their status. For example, 2 and 1 over five bills give Closed, Closed, Void, then
// two unchanged. With confirmWaiting, orders pending confirmation become New.
void FakeAdmin::loadDemoWith(int closedBills, int voidBills, bool confirmWaiting) {
  auto snapshot = fake_support::read_snapshot(fake_cloud::Business(fake_cloud::Business::demo()));
  for (auto& bill : snapshot->open_bills) {
    if (closedBills > 0) {
      bill.status = pos_core::BillStatus::Closed;
      --closedBills;
    } else if (voidBills > 0) {
      bill.status = pos_core::BillStatus::Void;
      --voidBills;
    }
  }
  if (confirmWaiting) {
    for (auto& order : snapshot->active_orders) {
      if (order.status == pos_core::OrderStatus::PendingConfirmation) order.status = pos_core::OrderStatus::New;
    }
  }
  state().set_snapshot_state(std::move(snapshot));
}

// ---- a whole till ----

bool FakeAdmin::startTill(int kind, const QString& variant) {
  // Any previous till is stopped first, so at most one runs; kind_ is kept so stopTill can reset
  // the screens for that kind.
  stopTill();
  kind_ = kind;
  till_ = std::make_unique<fake_support::DemoTill>(scenario(variant));
  fake_support::TillSetup setup;
  setup.kind = fake_support::kind_of(kind);
  // Only the quiet variant passes the fake printer's config into the setup. The release check is
  // replaced by a hook that does nothing.
  if (variant == "quiet") setup.printer = till_->printer().config();
  setup.hooks.check_release = [](const auto&, const auto&, const auto&) {};
  // start returns an error text, empty on success.
  const std::string failed = till_->start(*FakeTill::current()->engine(), std::move(setup));
  if (!failed.empty()) qWarning("the till does not start: %s", failed.c_str());
  return failed.empty();
}

void FakeAdmin::stopTill() {
  if (!till_) return;
  FakeTill::current()->reset(kind_);  // the screens leave the till's state before it goes
  till_.reset();
}

int FakeAdmin::printerPort() const { return till_ ? till_->printer().port() : 0; }

int FakeAdmin::tickets() const { return till_ ? static_cast<int>(till_->printer().tickets().size()) : 0; }

QString FakeAdmin::ticket(int index) const {
  if (!till_) return {};
  const auto all = till_->printer().tickets();
  // An index out of range gives an empty text; Latin-1 maps each ticket byte to one character.
  if (index < 0 || index >= static_cast<int>(all.size())) return {};
  return QString::fromLatin1(all[static_cast<std::size_t>(index)].data(),
                             static_cast<qsizetype>(all[static_cast<std::size_t>(index)].size()));
}

QString FakeAdmin::businessDayStatus(const QString& date) const {
  if (!till_) return {};
  const auto day = till_->business().business_day(date.toStdString());
  if (!day) return {};
  const fj::Value* status = day->find("status");
  // Empty when no till runs, the date is unknown or the status is not a string.
  return status && status->is_string() ? QString::fromStdString(status->as_string()) : QString();
}

QString FakeAdmin::currentBusinessDay() const {
  return till_ ? QString::fromStdString(till_->business().current_business_day()) : QString();
}

QString FakeAdmin::storedSetting(const QString& key) const {
  if (!till_) return {};
  // The till's store is opened afresh on each call and gives an empty text if it does not open.
  auto store = pos_core::store::Store::open(till_->dir());
  if (!store) return {};
  auto value = store->get_setting(key.toStdString());
  // The outer check is the read's success, the inner one whether the setting exists.
  return value && *value ? QString::fromStdString(**value) : QString();
}

static void register_fake_admin() {
  // Registered as FakeAdmin in module Fakes 1.0; each engine gets its own new instance from the
  // callback.
  qmlRegisterSingletonType<FakeAdmin>("Fakes", 1, 0, "FakeAdmin",
                                      [](QQmlEngine* engine, QJSEngine*) -> QObject* { return new FakeAdmin(); });
}
Q_COREAPP_STARTUP_FUNCTION(register_fake_admin)
