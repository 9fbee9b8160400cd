// Qt Quick Test runner for the root component, with a published state driven from the tests.

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include "fake_till.hpp"
#include "ui/fonts.hpp"
#include "ui/qml_module.hpp"

class Setup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { pos_app::ui::register_fonts(); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    pos_app::ui::prepare_engine(*engine);
    auto* till = new FakeTill(engine, engine);
    till->reset(2);
    engine->rootContext()->setContextProperty(QStringLiteral("till"), till);
    engine->rootContext()->setContextProperty(QStringLiteral("screenshotDir"),
                                              qEnvironmentVariable("POS_SCREENSHOT_DIR"));
  }
};

QUICK_TEST_MAIN_WITH_SETUP(pos_app_shell_qml, Setup)

#include "qml_main.moc"
