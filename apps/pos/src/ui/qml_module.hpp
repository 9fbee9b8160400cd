#pragma once
// Makes the application's QML module "Duvo" importable by an engine.

class QQmlEngine;

namespace pos_app::ui {

// Adds the module's resource path to the engine's import paths. Call before loading QML.
void prepare_engine(QQmlEngine& engine);

}  // namespace pos_app::ui
