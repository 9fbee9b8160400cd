#pragma once
// The five embedded font files: Inter (Regular, Medium, SemiBold, Bold) and Noto Sans.
//
// Debian's Inter files name their faces "Inter Medium", "Inter Semi Bold", …; Qt's font
// database groups them under the family "Inter" by weight, so screens select family "Inter"
// plus a weight (see Theme), never a face name. Noto Sans fills glyphs Inter lacks.

namespace pos_app::ui {

// Registers the fonts with the application's font database and makes "Inter" the default
// family with "Noto Sans" as its fallback. Call once, after the QGuiApplication exists.
// False when a font could not be loaded (the window then draws with the system's fonts).
bool register_fonts();

}  // namespace pos_app::ui
