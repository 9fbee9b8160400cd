/*
 * Serves QML as a singleton for shared input behaviour: tap guarding, field key editing, hover
 * fills, a stack of layers, and routing of window key presses. The tap guard reads time through a
 * replaceable clock, so the clock can change without rebuilding the guard. Each LayerItem
 * registers under an id and is pushed onto the stack. The window's event filter turns each Qt key
 * press into a KeyEvent. dispatch offers that event first to the top layer, then to the root
 * handler.
 */
#include "interaction/interaction.hpp"

#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "interaction/hover.hpp"
#include "interaction/layer_item.hpp"
#include "interaction/qt_keys.hpp"
#include "ui/theme.hpp"

namespace pos_app::interaction {

// QML receives the int cast of a KeyOutcome and compares it with these constants, so both enums
// must keep the same values.
static_assert(static_cast<int>(KeyOutcome::Changed) == Interaction::Changed);
static_assert(static_cast<int>(KeyOutcome::Submit) == Interaction::Submit);
static_assert(static_cast<int>(KeyOutcome::Cancel) == Interaction::Cancel);
static_assert(static_cast<int>(KeyOutcome::Ignored) == Interaction::Ignored);

namespace {
std::chrono::milliseconds steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}
std::string utf8(const QString& text) { return text.toStdString(); }
}  // namespace

// The guard's clock lambda calls tap_clock_ through this rather than holding a copy, so a clock
// set later with set_tap_clock also reaches the existing guard.
Interaction::Interaction(QObject* parent)
    : QObject(parent),
      tap_clock_(steady_ms),
      tap_guard_(ui::tap_guard, ui::tap_radius, [this] { return tap_clock_(); }) {}

// An empty clock falls back to the steady clock, so tap_now never calls an empty function.
void Interaction::set_tap_clock(TapGuard::Clock clock) { tap_clock_ = clock ? std::move(clock) : TapGuard::Clock(steady_ms); }

std::chrono::milliseconds Interaction::tap_now() const { return tap_clock_(); }

// Replacing the guard with a fresh one drops every press and tap it had recorded.
void Interaction::forget_taps() { tap_guard_ = TapGuard(ui::tap_guard, ui::tap_radius, [this] { return tap_clock_(); }); }

bool Interaction::tapPress(const QString& subject, double x, double y, const QString& group) {
  const std::string subject_text = utf8(subject);
  const std::string group_text = utf8(group);
  return tap_guard_.press(TapPress{subject_text, x, y, group_text});
}

// The counter only grows, so each group name differs: "menu 1", then "menu 2".
QString Interaction::newTapGroup(const QString& kind) { return kind + ' ' + QString::number(++tap_groups_); }

void Interaction::tapMade(const QString& subject, const QString& action) { tap_guard_.made(utf8(subject), utf8(action)); }
void Interaction::tapChanged(const QString& subject, const QString& action) {
  tap_guard_.changed(utf8(subject), utf8(action));
}
void Interaction::tapGone(const QString& subject) { tap_guard_.gone(utf8(subject)); }

Interaction::~Interaction() {
  if (window_) window_->removeEventFilter(this);
}

Interaction* Interaction::create(QQmlEngine* engine, QJSEngine*) {
  return new Interaction(nullptr);
}

// Gives null when the engine is null or the type is not registered.
Interaction* Interaction::of(QQmlEngine* engine) {
  if (engine == nullptr) return nullptr;
  // Registered by prepare_engine.
  const int id = qmlTypeId("Duvo", 1, 0, "Interaction");
  return id < 0 ? nullptr : engine->singletonInstance<Interaction*>(id);
}

void Interaction::set_platform(std::optional<platform::PlatformKind> kind) {
  if (kind == kind_) return;
  kind_ = kind;
  emit platformChanged();
}

// Moves the filter from the old window to the new one; the same window is a no-op, so the filter
// is never installed twice.
void Interaction::attachWindow(QQuickWindow* window) {
  if (window == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (window_) window_->installEventFilter(this);
}

// Only an item other than the window's content item, and one that takes focus on Tab, counts as
// focus.
bool Interaction::hasFocus() const {
  if (!window_) return false;
  const QQuickItem* item = window_->activeFocusItem();
  return item != nullptr && item != window_->contentItem() && item->activeFocusOnTab();
}

// A negative max_chars becomes 0. The edit works on a copy of the text and writes it back only on
// Changed, so the cell signals only when the text really changed.
int Interaction::field_key(bool digits, TextCell* field, const KeyEventValue& event, int max_chars,
                           bool pass_through) {
  if (field == nullptr) return Ignored;
  std::string text = field->value().toStdString();
  const unsigned max = max_chars < 0 ? 0u : static_cast<unsigned>(max_chars);
  const KeyOutcome outcome = digits ? digit_field_key(text, event.event(), max, pass_through)
                                    : text_field_key(text, event.event(), max, pass_through);
  if (outcome == KeyOutcome::Changed) field->set_value(QString::fromStdString(text));
  return static_cast<int>(outcome);
}

int Interaction::digitFieldKey(TextCell* field, const KeyEventValue& event, int maxChars,
                               bool passThrough) {
  return field_key(true, field, event, maxChars, passThrough);
}

int Interaction::textFieldKey(TextCell* field, const KeyEventValue& event, int maxChars,
                              bool passThrough) {
  return field_key(false, field, event, maxChars, passThrough);
}

QString Interaction::padKey(const KeyEventValue& event) const {
  const auto key = pad_key(event.event());
  return key ? QString::fromStdString(*key) : QString();
}

// toRgb first turns any colour spec into RGB channels, since hover_colour works on 8-bit RGBA.
QColor Interaction::hoverColour(const QColor& fill) const {
  const QColor rgb = fill.toRgb();
  const Rgba out = hover_colour(Rgba{static_cast<std::uint8_t>(rgb.red()),
                                     static_cast<std::uint8_t>(rgb.green()),
                                     static_cast<std::uint8_t>(rgb.blue()),
                                     static_cast<std::uint8_t>(rgb.alpha())});
  return QColor(out.r, out.g, out.b, out.a);
}

void Interaction::register_layer(LayerItem* item, std::uint64_t id) {
  layers_.insert(id, item);
  stack_.push(id);
  emit stackChanged();
}

void Interaction::unregister_layer(std::uint64_t id) {
  layers_.remove(id);
  stack_.remove(id);
  emit stackChanged();
}

// The emptiness is recorded before delivery, so the root handler sees the stack as it was when the
// key arrived. A layer gets the key only if its item still exists and reports that it is on top.
void Interaction::dispatch(const KeyEvent& event) {
  const bool stack_was_empty = stack_.empty();
  if (!stack_was_empty) {
    const QPointer<LayerItem> top = layers_.value(stack_.top());
    if (top && top->is_top()) top->deliver(event);
  }
  if (root_handler_) root_handler_(event, KeyContext{stack_was_empty, kind_, window_});
}

bool Interaction::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Without platform facts nothing reads keys; the kind only shapes the modifiers.
    const auto kind = kind_.value_or(platform::PlatformKind::Kiosk);
    dispatch(key_event_from_qt(key->key(), key->text(), key->modifiers(), kind));
  }
  // The focused control still gets the key: Tab moves focus, Enter and Space press it.
  return false;
}

}  // namespace pos_app::interaction
