#pragma once
// One QGuiApplication for the tests that need Qt's event loop or painting (offscreen).

#include <QGuiApplication>

inline QGuiApplication& gui_app() {
  static int argc = 1;
  static char name[] = "pos_app_shell_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* instance =
      QGuiApplication::instance() ? static_cast<QGuiApplication*>(QGuiApplication::instance())
                                  : new QGuiApplication(argc, argv);
  return *instance;
}
