#pragma once
// `Platform` in QML: the platform facts for every screen. Until start-up gives the build's
// facts it holds the fallback record (the kiosk, keyboards always on, no configuration
// directory).
//
//   visible: Platform.desktop
//   onPressed: Platform.openUrl(link)

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "platform/platform.hpp"

class QQmlEngine;

namespace pos_app::platform {

class PlatformFacts : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Platform)
  QML_SINGLETON
  // The PlatformKind value: Windows 0, MacOs 1, Linux 2, Kiosk 255.
  Q_PROPERTY(int kind READ kind NOTIFY changed)
  Q_PROPERTY(bool desktop READ desktop NOTIFY changed)
  Q_PROPERTY(int keyboardKind READ keyboard_kind NOTIFY changed)
  Q_PROPERTY(bool hasConfigDir READ has_config_dir NOTIFY changed)
  Q_PROPERTY(QString configDir READ config_dir NOTIFY changed)

 public:
  explicit PlatformFacts(QObject* parent = nullptr) : QObject(parent), platform_(Platform::fallback()) {}

  static PlatformFacts* of(QQmlEngine* engine);

  void set(Platform platform);
  const Platform& get() const { return platform_; }

  int kind() const { return static_cast<int>(platform_.kind); }
  bool desktop() const { return is_desktop(platform_.kind); }
  int keyboard_kind() const { return platform_.keyboard_kind; }
  bool has_config_dir() const { return platform_.config_dir.has_value(); }
  QString config_dir() const;

  // Opens the address in the system's browser; refused addresses and failures are only logged.
  Q_INVOKABLE void openUrl(const QString& url) const;

 signals:
  void changed();

 private:
  Platform platform_;
};

}  // namespace pos_app::platform
