// The yardstick of the start-up benchmark: the smallest Qt Quick program, one Window with one
// Text, which logs its first frame as the till does (an RFC 3339 UTC time stamp with
// microseconds, then "first frame drawn") and runs until it is stopped.

#include <QDateTime>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData(R"(
import QtQuick

Window {
    width: 1280
    height: 800
    visible: true
    title: "minimal"
    color: "#FAF8F5"
    Text { anchors.centerIn: parent; text: "Duvo açılıyor…"; font.pixelSize: 28 }
}
)");
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
  if (window == nullptr) return 1;
  bool logged = false;
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&logged] {
    if (logged) return;
    logged = true;
    const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"));
    std::printf("%s INFO minimal_window: first frame drawn\n", now.toUtf8().constData());
    std::fflush(stdout);
  }, Qt::DirectConnection);
  return app.exec();
}
