#pragma once
// `Pos` in QML: the published state for the screens.
//
// The controller's cell calls back on its own threads after every update. The bridge turns
// that into at most one queued call to the GUI thread at a time (later updates find one
// pending and add nothing); there it copies the state under one read lock and hands each part
// to its QML-facing object, which signals only when what it shows changed. So the two-second
// network updates touch the network part and nothing else, and lists change row by row.
//
//   Loader { active: Pos.offlineShown; … Pos.link.nextRetryAt … }

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "app/keyed_list_model.hpp"
#include "app/qml_text.hpp"
#include "app/qml_time.hpp"
#include "controller/state.hpp"
#include "platform/platform_kind.hpp"
#include "ui/shortcuts.hpp"

class QQmlEngine;

namespace pos_app::app {


// The pairing screen's part; empty texts outside the pairing phase.
class PairingPart : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QString code READ code NOTIFY changed)          // the code or "····-····"
  Q_PROPERTY(QString link READ link NOTIFY changed)          // the complete verification link
  Q_PROPERTY(QString address READ address NOTIFY changed)    // the link before its "?"
  Q_PROPERTY(QString noteText READ note_text NOTIFY changed)
  Q_PROPERTY(QColor noteColour READ note_colour NOTIFY changed)
  Q_PROPERTY(double expiresAt READ expires_at NOTIFY changed)  // ms; NaN without an expiry

 public:
  using QObject::QObject;
  bool assign(const pos_core::controller::PairingView* view);

  QString code() const { return code_; }
  QString link() const { return link_; }
  QString address() const { return address_; }
  QString note_text() const { return note_text_; }
  QColor note_colour() const { return note_colour_; }
  double expires_at() const { return expires_at_; }

 signals:
  void changed();

 private:
  std::optional<pos_core::controller::PairingView> held_;
  QString code_, link_, address_, note_text_;
  QColor note_colour_;
  double expires_at_ = no_time;
};

// The link to the cloud: kind Connecting 0, Online 1, Offline 2, and while offline its facts.
class LinkPart : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int kind READ kind NOTIFY changed)
  Q_PROPERTY(double retryInSecs READ retry_in_secs NOTIFY changed)
  Q_PROPERTY(int reason READ reason NOTIFY changed)              // OfflineReason
  Q_PROPERTY(double nextRetryAt READ next_retry_at NOTIFY changed)  // ms
  Q_PROPERTY(double lastOnline READ last_online NOTIFY changed)     // ms; NaN: never since start

 public:
  using QObject::QObject;
  bool assign(const pos_core::controller::LinkStatus& link);

  int kind() const { return held_.tag(); }
  double retry_in_secs() const;
  int reason() const;
  double next_retry_at() const;
  double last_online() const;

 signals:
  void changed();

 private:
  const pos_core::controller::LinkStatus::Offline* offline() const;
  pos_core::controller::LinkStatus held_;
};

// The network status: its fields as a map (what the offline screen reads) and its label.
class NetworkPart : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(QVariantMap status READ status NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)

 public:
  using QObject::QObject;
  bool assign(const pos_core::NetworkStatus& status);

  QVariantMap status() const { return status_; }
  QString label() const { return label_; }
  const pos_core::NetworkStatus& held() const { return held_; }

 signals:
  void changed();

 private:
  pos_core::NetworkStatus held_;
  QVariantMap status_;
  QString label_;
};

class NoticePart : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool present READ present NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(bool error READ error NOTIFY changed)

 public:
  using QObject::QObject;
  bool assign(const std::optional<pos_core::controller::Notice>& notice);

  bool present() const { return held_.has_value(); }
  QString text() const { return held_ ? qs(held_->text) : QString(); }
  bool error() const { return held_ && held_->error; }

 signals:
  void changed();

 private:
  std::optional<pos_core::controller::Notice> held_;
};

// The printer's queue as the banner shows it.
class PrinterPart : public QObject {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int queued READ queued NOTIFY changed)
  Q_PROPERTY(bool printing READ printing NOTIFY changed)
  Q_PROPERTY(bool bannerShown READ banner_shown NOTIFY changed)
  Q_PROPERTY(QString bannerText READ banner_text NOTIFY changed)

 public:
  using QObject::QObject;
  bool assign(const pos_core::PrinterStatus& status);

  int queued() const { return queued_; }
  bool printing() const { return printing_; }
  bool banner_shown() const;
  QString banner_text() const;

 signals:
  void changed();

 private:
  int queued_ = 0;
  bool printing_ = false;
};

class StateBridge : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Pos)
  QML_SINGLETON
  // SessionPhase: Starting 0, Pairing 1, Loaded 2.
  Q_PROPERTY(int phase READ phase NOTIFY screensChanged)
  // ui::MainScreen.
  Q_PROPERTY(int mainScreen READ main_screen NOTIFY screensChanged)
  Q_PROPERTY(bool offlineShown READ offline_shown NOTIFY screensChanged)
  Q_PROPERTY(bool wifiShown READ wifi_shown NOTIFY screensChanged)
  Q_PROPERTY(bool billBusy READ bill_busy NOTIFY screensChanged)
  Q_PROPERTY(bool dayClosing READ day_closing NOTIFY screensChanged)
  // The loaded business's zone, Europe/Istanbul without one.
  Q_PROPERTY(QString timeZone READ time_zone NOTIFY screensChanged)
  // The loaded business's name; "" outside the loaded phase.
  Q_PROPERTY(QString businessName READ business_name NOTIFY screensChanged)
  Q_PROPERTY(pos_app::app::PairingPart* pairing READ pairing CONSTANT)
  Q_PROPERTY(pos_app::app::LinkPart* link READ link CONSTANT)
  Q_PROPERTY(pos_app::app::NetworkPart* network READ network CONSTANT)
  Q_PROPERTY(pos_app::app::NoticePart* notice READ notice CONSTANT)
  Q_PROPERTY(pos_app::app::PrinterPart* printer READ printer CONSTANT)
  // The keys of the remote commands being sent now.
  Q_PROPERTY(pos_app::app::KeyedListModel* inFlight READ in_flight CONSTANT)
  // The loaded snapshot's rooms in snapshot order: key (id), name.
  Q_PROPERTY(pos_app::app::KeyedListModel* rooms READ rooms CONSTANT)

 public:
  explicit StateBridge(QObject* parent = nullptr);
  ~StateBridge() override;

  static StateBridge* of(QQmlEngine* engine);

  // Starts following the cell; the state is copied at once.
  void attach(pos_core::controller::StateReceiver receiver, platform::PlatformKind kind);
  void detach();

  // What the shortcuts read, under the read lock at the moment of the key.
  ui::ShortcutState shortcut_state() const;

  // The GUI thread's copy step: reads the cell once and updates the parts that changed.
  void refresh();
  // Refreshes run so far (tests watch the coalescing with it).
  std::uint64_t refreshes() const { return refreshes_; }
  // Queued calls that reached the GUI thread after their bridge had gone, in this process. Qt
  // drops a call together with the object it was queued to, so this stays 0 (tests watch it).
  static std::uint64_t late_calls();
  // The version of the last copy.
  std::uint64_t version() const { return version_; }
  // The whole state as of the last copy (never null). Screens' view models take their props from
  // it on `stateCopied` and signal only what differs from their previous props.
  const std::shared_ptr<const pos_core::controller::PosState>& state() const { return state_; }
  platform::PlatformKind kind() const { return kind_; }

  int phase() const { return phase_; }
  int main_screen() const { return main_screen_; }
  bool offline_shown() const { return offline_shown_; }
  bool wifi_shown() const { return wifi_shown_; }
  bool bill_busy() const { return bill_busy_; }
  bool day_closing() const { return day_closing_; }
  QString time_zone() const { return time_zone_; }
  QString business_name() const { return business_name_; }
  PairingPart* pairing() const { return pairing_; }
  LinkPart* link() const { return link_; }
  NetworkPart* network() const { return network_; }
  NoticePart* notice() const { return notice_; }
  PrinterPart* printer() const { return printer_; }
  KeyedListModel* in_flight() const { return in_flight_; }
  KeyedListModel* rooms() const { return rooms_; }

 signals:
  void screensChanged();
  // After every copy, once the parts above are up to date.
  void stateCopied();

 private:
  void assign_screens(const pos_core::controller::PosState& state);

  std::optional<pos_core::controller::StateReceiver> receiver_;
  pos_core::controller::Subscription subscription_;
  std::shared_ptr<std::atomic<bool>> pending_ = std::make_shared<std::atomic<bool>>(false);
  platform::PlatformKind kind_ = platform::PlatformKind::Kiosk;
  std::uint64_t refreshes_ = 0;
  std::uint64_t version_ = 0;
  std::shared_ptr<const pos_core::controller::PosState> state_ =
      std::make_shared<const pos_core::controller::PosState>();

  int phase_ = 0;
  int main_screen_ = 0;
  bool offline_shown_ = false;
  bool wifi_shown_ = false;
  bool bill_busy_ = false;
  bool day_closing_ = false;
  QString time_zone_;
  QString business_name_;
  std::shared_ptr<const pos_core::Snapshot> rooms_of_;  // the snapshot the rooms were taken from

  PairingPart* pairing_;
  LinkPart* link_;
  NetworkPart* network_;
  NoticePart* notice_;
  PrinterPart* printer_;
  KeyedListModel* in_flight_;
  KeyedListModel* rooms_;
};

}  // namespace pos_app::app
