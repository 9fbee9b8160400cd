// Qt Quick Test runner for the application's QML module.

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include "interaction/interaction.hpp"
#include "tap_pace.hpp"
#include "ui/fonts.hpp"
#include "ui/qml_module.hpp"

// Quick Test calls these slots as setup hooks: applicationAvailable once the application object
// exists, and qmlEngineAvailable with the engine before the test QML loads.
class Setup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { pos_app::ui::register_fonts(); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    pos_app::ui::prepare_engine(*engine);
    engine->rootContext()->setContextProperty(
        QStringLiteral("screenshotDir"), qEnvironmentVariable("POS_SCREENSHOT_DIR"));
    pos_app::testing::pace_taps(*pos_app::interaction::Interaction::of(engine));
  }
};

// The macro generates main for the pos_app_qml tests with a Setup receiving the hooks; Setup is a
// Q_OBJECT declared in this .cpp, hence the .moc include below.
QUICK_TEST_MAIN_WITH_SETUP(pos_app_qml, Setup)

#include "qml_test_main.moc"
