/*
 * Exposes a Platform record to QML as a singleton that C++ reaches through an engine; set replaces
 * the whole record and emits changed, so every bound property re-reads.
 */
#include "platform/platform_facts.hpp"

#include <QQmlEngine>

namespace pos_app::platform {

PlatformFacts* PlatformFacts::of(QQmlEngine* engine) {
  if (engine == nullptr) return nullptr;
  // A negative id means no type is registered under that URI and version.
  const int id = qmlTypeId("Duvo", 1, 0, "Platform");
  return id < 0 ? nullptr : engine->singletonInstance<PlatformFacts*>(id);
}

void PlatformFacts::set(Platform platform) {
  platform_ = std::move(platform);
  emit changed();
}

QString PlatformFacts::config_dir() const {
  return platform_.config_dir ? QString::fromStdString(platform_.config_dir->string()) : QString();
}

void PlatformFacts::openUrl(const QString& url) const {
  if (platform_.open_url) platform_.open_url(url.toStdString());
}

}  // namespace pos_app::platform
