#pragma once
// The window's key machinery, one per QML engine (the till has one window): the layer stack,
// whether physical keys count (platform facts), the event filter that turns Qt's key presses
// into the screens' key events and hands them to the top layer and then to the root handler,
// and the field key handlers for QML.

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include "interaction/cells.hpp"
#include "interaction/key_event_value.hpp"
#include "interaction/layer_stack.hpp"
#include "interaction/tap_guard.hpp"
#include "platform/platform_kind.hpp"

class QQmlEngine;
class QJSEngine;

namespace pos_app::interaction {

class LayerItem;

class Interaction : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The PlatformKind value, or -1 when no platform facts were given (then no key counts).
  Q_PROPERTY(int platformKind READ platform_kind_value WRITE set_platform_kind_value NOTIFY platformChanged)
  Q_PROPERTY(bool physicalKeyboard READ physical_keyboard NOTIFY platformChanged)
  Q_PROPERTY(int depth READ depth NOTIFY stackChanged)

 public:
  enum Outcome { Changed = 0, Submit = 1, Cancel = 2, Ignored = 3 };
  Q_ENUM(Outcome)

  explicit Interaction(QObject* parent);  // QML makes it through create()
  ~Interaction() override;

  static Interaction* create(QQmlEngine* engine, QJSEngine*);
  // The engine's instance, created when first asked for.
  static Interaction* of(QQmlEngine* engine);

  void set_platform(std::optional<platform::PlatformKind> kind);
  std::optional<platform::PlatformKind> platform() const { return kind_; }
  bool physical_keyboard() const { return platform::takes_physical_keys(kind_); }

  // Watches the window's key presses; a later call moves the filter to the new window.
  Q_INVOKABLE void attachWindow(QQuickWindow* window);
  QQuickWindow* window() const { return window_; }

  // What the root handler is told with each key press, after the top layer had it.
  struct KeyContext {
    bool stack_was_empty = true;  // when the key arrived
    std::optional<platform::PlatformKind> kind;
    QQuickWindow* window = nullptr;
  };
  using RootHandler = std::function<void(const KeyEvent&, const KeyContext&)>;
  void set_root_handler(RootHandler handler) { root_handler_ = std::move(handler); }

  // A control of the window holds keyboard focus (it was reached with Tab): field handlers
  // then leave Enter and a lone space to it.
  Q_INVOKABLE bool hasFocus() const;

  Q_INVOKABLE int digitFieldKey(pos_app::interaction::TextCell* field,
                                const pos_app::interaction::KeyEventValue& event, int maxChars,
                                bool passThrough);
  Q_INVOKABLE int textFieldKey(pos_app::interaction::TextCell* field,
                               const pos_app::interaction::KeyEventValue& event, int maxChars,
                               bool passThrough);
  // The amount keypad's key for a physical key, or "" for none.
  Q_INVOKABLE QString padKey(const pos_app::interaction::KeyEventValue& event) const;
  Q_INVOKABLE QColor hoverColour(const QColor& fill) const;

  // One tap is one action (tap_guard.hpp), for every pressable element: Interactive asks
  // before it acts on a press, with the press's place in the window, its repeat group
  // (tapGroup) and its subject (tapSubject, tapAction).
  Q_INVOKABLE bool tapPress(const QString& subject, double x, double y, const QString& group);
  // A repeat group of its own ("stepper 7"), never handed out again: keys that repeat among
  // themselves but not with their neighbours' (one basket line's − and +).
  Q_INVOKABLE QString newTapGroup(const QString& kind);
  Q_INVOKABLE void tapMade(const QString& subject, const QString& action);
  Q_INVOKABLE void tapChanged(const QString& subject, const QString& action);
  Q_INVOKABLE void tapGone(const QString& subject);
  // The guard's time; the steady clock unless a test sets another (from the time it shows now).
  void set_tap_clock(TapGuard::Clock clock);
  std::chrono::milliseconds tap_now() const;
  // Drops what the guard holds (a test starting afresh).
  void forget_taps();

  const InteractionStack& stack() const { return stack_; }
  int depth() const { return static_cast<int>(stack_.size()); }
  Layer layer(std::uint64_t id) const { return Layer{id, &stack_, physical_keyboard()}; }

  // One key press, as the window's filter hands it on (tests call it directly).
  void dispatch(const KeyEvent& event);

  void register_layer(LayerItem* item, std::uint64_t id);
  void unregister_layer(std::uint64_t id);

 signals:
  void platformChanged();
  void stackChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int platform_kind_value() const { return kind_ ? static_cast<int>(*kind_) : -1; }
  void set_platform_kind_value(int value) { set_platform(platform::platform_kind_from_int(value)); }
  int field_key(bool digits, TextCell* field, const KeyEventValue& event, int max_chars,
                bool pass_through);

  std::optional<platform::PlatformKind> kind_;
  InteractionStack stack_;
  QHash<quint64, QPointer<LayerItem>> layers_;
  QPointer<QQuickWindow> window_;
  RootHandler root_handler_;
  TapGuard::Clock tap_clock_;
  TapGuard tap_guard_;
  std::uint64_t tap_groups_ = 0;
};

}  // namespace pos_app::interaction
