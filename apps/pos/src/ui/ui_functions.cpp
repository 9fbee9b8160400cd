/*
 * Exposes the pure widget rules to QML as the Ui singleton. It turns QML's ints, doubles and
 * strings into the C++ types those rules take, and turns their results back into QString, QColor
 * and QVariantMap.
 */
#include "ui/ui_functions.hpp"

#include <cmath>

#include "app/qml_text.hpp"
#include "ui/theme.hpp"
#include "ui/widgets.hpp"

namespace pos_app::ui {

namespace {

LinkView link_view(int kind, double retry_in_secs) {
  LinkView view;
  // Any tag other than 1 or 2, negatives included, is read as Connecting.
  view.kind = kind == 1 ? LinkKind::Online : kind == 2 ? LinkKind::Offline : LinkKind::Connecting;
  // QML numbers are doubles; the published delay is a whole, non-negative count.
  view.retry_in_secs = std::isfinite(retry_in_secs) && retry_in_secs > 0
                           ? static_cast<std::uint64_t>(std::min(retry_in_secs, 1.8e19))
                           : 0;
  return view;
}

using app::qs;

}  // namespace

int UiFunctions::pixelSize(double size) const { return text_pixel_size(static_cast<float>(size)); }

QString UiFunctions::pillText(int kind, double retryInSecs) const {
  return qs(pill_look(link_view(kind, retryInSecs)).text);
}

// The dot's colour does not depend on the retry delay, so 0 stands in for it.
QColor UiFunctions::pillDot(int kind) const { return to_qcolor(pill_look(link_view(kind, 0)).dot); }

QString UiFunctions::shownText(const QString& value, bool secret) const {
  return QString::fromStdString(shown_text(value.toStdString(), secret));
}

QVariantMap UiFunctions::fieldSpec(int use) const {
  // An out-of-range use gives an empty map instead of being cast into FieldUse.
  if (use < 0 || use >= field_use_count) return {};
  const FieldSpec spec = field_spec(static_cast<FieldUse>(use));
  return QVariantMap{
      {"caption", qs(spec.caption)},
      {"placeholder", qs(spec.placeholder)},
      {"secret", spec.secret},
      {"maxChars", spec.max_chars},
      {"keyboard", spec.keyboard == FieldKeyboard::Pin ? QStringLiteral("pin") : QStringLiteral("text")},
  };
}

}  // namespace pos_app::ui
