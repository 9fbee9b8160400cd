/*
 * Wraps a pure KeyEvent as a QML value type, so handlers read its key, text and modifier flags as
 * constant properties. Each getter reads the wrapped event directly. commandCombination applies
 * the same rule the field handlers use: Meta, or Control without Alt.
 */
#pragma once
// A key press as QML handlers receive it.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "interaction/keys.hpp"

namespace pos_app::interaction {

class KeyEventValue {
  Q_GADGET
  QML_VALUE_TYPE(keyEvent)
  // The W3C key value: "Enter", "Escape", "F5", … for named keys, the text for character keys.
  Q_PROPERTY(QString key READ key CONSTANT)
  Q_PROPERTY(bool named READ named CONSTANT)
  Q_PROPERTY(QString text READ text CONSTANT)
  Q_PROPERTY(bool alt READ alt CONSTANT)
  Q_PROPERTY(bool control READ control CONSTANT)
  Q_PROPERTY(bool meta READ meta CONSTANT)
  Q_PROPERTY(bool shift READ shift CONSTANT)
  Q_PROPERTY(bool commandCombination READ command_combination CONSTANT)

 public:
  KeyEventValue() = default;
  explicit KeyEventValue(KeyEvent event) : event_(std::move(event)) {}

  const KeyEvent& event() const { return event_; }

  // A named key gives its W3C name through key_name, so Escape gives "Escape"; a character key
  // gives its text, so Shift+g gives "G".
  QString key() const {
    if (event_.named) return QString::fromUtf8(key_name(*event_.named).data(),
                                               static_cast<qsizetype>(key_name(*event_.named).size()));
    return text();
  }
  bool named() const { return event_.named.has_value(); }
  QString text() const { return QString::fromStdString(event_.text); }
  bool alt() const { return event_.modifiers.alt; }
  bool control() const { return event_.modifiers.control; }
  bool meta() const { return event_.modifiers.meta; }
  bool shift() const { return event_.modifiers.shift; }
  bool command_combination() const { return is_command_combination(event_.modifiers); }

  // Two values are equal when their wrapped events are, field by field.
  bool operator==(const KeyEventValue&) const = default;

 private:
  KeyEvent event_;
};

}  // namespace pos_app::interaction
