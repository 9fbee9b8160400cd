#pragma once
// `FakeAdmin` (import Fakes 1.0) for the settings and day-close QML tests: the screens' parts of
// the published state driven through the FakeTill's cell, platform facts with a configuration
// directory and a recording browser, and a whole till for the end-to-end cases: the real
// controller against the fake business's demo on loopback, with a printer listening on
// 127.0.0.1 that keeps what it was sent.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

#include "temp_dir.hpp"

namespace fake_support {
class DemoTill;
}

class FakeAdmin : public QObject {
  Q_OBJECT
  // What "İndir" handed to the browser, oldest first.
  Q_PROPERTY(QStringList openedUrls READ opened_urls NOTIFY openedUrlsChanged)

 public:
  explicit FakeAdmin(QObject* parent = nullptr);
  ~FakeAdmin() override;

  QStringList opened_urls() const { return opened_urls_; }

  // ---- on the FakeTill's state ----
  // The settings part: keys unlocked, message, serverUrl, rotation, imageVersion, deviceName,
  // appVersion (absent keys: the part's defaults, app version "0.1.0").
  Q_INVOKABLE void openSettings(const QVariantMap& screen);
  // error "": accepted.
  Q_INVOKABLE void unlockResult(const QString& error);
  Q_INVOKABLE void serverUrlSaved(const QString& url);
  Q_INVOKABLE void rotationSaved(int degrees);
  Q_INVOKABLE void closeSettings();
  // kind "none", "network" (host, port) or "usb" (path); codePage "PC857" or "ASCII".
  Q_INVOKABLE void setPrinter(const QString& kind, const QString& address, int port, const QString& codePage,
                              int queued, const QString& lastError);
  Q_INVOKABLE void setReleases(const QString& staged, const QString& available, const QString& link);
  // Platform facts for the engine: kind, keyboard kind, a configuration directory ("" none; a
  // path below the test's temporary directory otherwise) and a browser that records.
  Q_INVOKABLE void setPlatform(int kind, int keyboardKind, const QString& configDir);
  // A fresh temporary directory's path, and one holding a file where the directory should be.
  Q_INVOKABLE QString tempDir();
  Q_INVOKABLE QString blockedDir();
  Q_INVOKABLE bool fileExists(const QString& path) const;

  // The day-close part, opened as the controller opens it (the day not read yet).
  Q_INVOKABLE void openDayClose();
  // The demo business's current day, read from its business-day JSON as the till reads it,
  // with its "status" ("OPEN", "CLOSED") and "auto" set as given.
  Q_INVOKABLE bool loadDemoDay(const QString& status, bool automatic);
  Q_INVOKABLE void dayFailed(const QString& text);
  // The demo snapshot with some open bills and waiting orders changed: bills CLOSED or VOID,
  // the waiting order confirmed (used to show what does and does not block).
  Q_INVOKABLE void loadDemoWith(int closedBills, int voidBills, bool confirmWaiting);

  // ---- a whole till ----
  // variant: "demo" (the demo with its PIN 1234), "quiet" (the demo without orders and
  // requests, a printer set to the listener) or "no-pin" (the demo without a PIN hash).
  // Paired already; the engine's root is pointed at its state and its command queue.
  Q_INVOKABLE bool startTill(int kind, const QString& variant);
  // Back to the FakeTill's state, then the till is stopped.
  Q_INVOKABLE void stopTill();
  Q_INVOKABLE int printerPort() const;
  Q_INVOKABLE int tickets() const;
  // A ticket's bytes as Latin-1 text (the ASCII parts are readable).
  Q_INVOKABLE QString ticket(int index) const;
  // The business's record of the day (its JSON), for what the close did.
  Q_INVOKABLE QString businessDayStatus(const QString& date) const;
  Q_INVOKABLE QString currentBusinessDay() const;
  // A setting of the till's store; "" when absent.
  Q_INVOKABLE QString storedSetting(const QString& key) const;

 signals:
  void openedUrlsChanged();

 private:
  std::unique_ptr<fake_support::DemoTill> till_;
  int kind_ = 2;
  QStringList opened_urls_;
  std::vector<std::unique_ptr<TempDir>> dirs_;
};
