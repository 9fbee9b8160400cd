#pragma once
// A published state for the QML tests: the real state cell and its updates, driven from QML,
// with the engine's root set up as the till sets it up (platform, bridge, commands, keys).

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

#include "controller/state.hpp"

class QQmlEngine;

class FakeTill : public QObject {
  Q_OBJECT
  // The commands sent through `Commands`, by name, oldest first.
  Q_PROPERTY(QStringList sent READ sent NOTIFY sentChanged)

 public:
  explicit FakeTill(QQmlEngine* engine, QObject* parent = nullptr);
  ~FakeTill() override;

  // The one made by the test runner; screens' own fakes (tests/shell/fake_*.cpp) drive the
  // state through it.
  static FakeTill* current();
  pos_core::controller::StateSender& sender() { return *state_; }
  QQmlEngine* engine() const { return engine_; }

  QStringList sent() const { return sent_; }

  // Sets the root up again for a platform kind (0, 1, 2, 255) with a fresh state cell.
  Q_INVOKABLE void reset(int kind);
  Q_INVOKABLE void clearSent();

  // note: "requesting", "waiting", "denied", "expired", "revoked" or an error text.
  Q_INVOKABLE void showPairing(const QString& code, const QString& link, double expiresInSecs,
                               const QString& note);
  Q_INVOKABLE void startPairing();
  // A snapshot with the business's name, rooms and the device's name.
  Q_INVOKABLE void load(const QString& business, const QStringList& rooms, const QString& device = QString());
  // The fake business's demo scenario as the till loads it ("Kıyı Ocakbaşı": 3 rooms, 16
  // tables, its menu).
  Q_INVOKABLE void loadDemo();
  Q_INVOKABLE void setOffline(int reason, double retryInSecs, double lastOnlineAgoSecs);
  Q_INVOKABLE void setOnline();
  // kind: -1 none, 0 Ethernet, 1 Wi-Fi.
  Q_INVOKABLE void setNetwork(bool managed, int kind, const QString& ssid, int signal, bool wifiEnabled,
                              bool carrier);
  Q_INVOKABLE void failCommand(const QString& text);  // an error notice
  Q_INVOKABLE void clearNotice();
  Q_INVOKABLE void queuePrints(int count, bool printing);
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void openNetworkScreen();
  Q_INVOKABLE void addInFlight(const QString& key);
  // The state cell's updates that reached the bridge so far (each refresh is one queued call).
  Q_INVOKABLE int refreshes() const;
  // The tap guard's clock stands still from now on and moves only by advanceTapClock; reset
  // gives back the clock of a person's pace (each reading a deliberate while after the last).
  Q_INVOKABLE void holdTapClock();
  Q_INVOKABLE void advanceTapClock(double ms);

 signals:
  void sentChanged();

 private:
  QQmlEngine* engine_;
  std::optional<pos_core::controller::StateSender> state_;
  QStringList sent_;
  bool connected_ = false;
  std::shared_ptr<std::chrono::milliseconds> tap_now_;
};
