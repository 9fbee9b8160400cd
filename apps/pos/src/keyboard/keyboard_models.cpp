/*
 * Turns the layout's key rows into QVariant lists for QML and sends each press to the layout's
 * press rules, writing the result back into the screen's cells. Each model flattens its rows into
 * keys_, so an index from QML, counted across all rows, picks a KeySpec directly; rows_to_variant
 * numbers keys in that same order. The text keyboard republishes faces on every Shift or layer
 * change but rebuilds rows only when the layer flips, so QML keeps its key items across Shift. The
 * PIN pad builds its rows once; the amount pad rebuilds them per prefix.
 */
#include "keyboard/keyboard_models.hpp"

#include <QVariantMap>

#include <algorithm>

namespace pos_app::keyboard {

namespace {

// Gives the string QML reads as "action"; Gap, and any value outside the enum, falls through to
// "gap".
QString action_name(KeyAction action) {
  switch (action) {
    case KeyAction::Character: return QStringLiteral("character");
    case KeyAction::Shift: return QStringLiteral("shift");
    case KeyAction::Backspace: return QStringLiteral("backspace");
    case KeyAction::Layer: return QStringLiteral("layer");
    case KeyAction::Space: return QStringLiteral("space");
    case KeyAction::FullStop: return QStringLiteral("fullStop");
    case KeyAction::Gap: break;
  }
  return QStringLiteral("gap");
}

// Only the fields that change with Shift; rows_to_variant adds index, action and width on top,
// while refresh publishes these alone as faces.
QVariantMap face_of(const KeySpec& key) {
  return QVariantMap{
      {"label", QString::fromStdString(key.label)},
      {"accessibleName", QString::fromStdString(key.accessible_name)},
      {"special", key.special},
      {"gap", key.action == KeyAction::Gap},
  };
}

// Concatenates the rows in order, so a key's position here equals the running index
// rows_to_variant assigns; with a three-key first row, the third key of the second row is index 5.
std::vector<KeySpec> flatten(const std::vector<KeyRow>& rows) {
  std::vector<KeySpec> keys;
  for (const auto& row : rows) keys.insert(keys.end(), row.begin(), row.end());
  return keys;
}

// Indices come from QML; a negative or too-large index gives null, and every press returns early
// on null.
const KeySpec* key_at(const std::vector<KeySpec>& keys, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= keys.size()) return nullptr;
  return &keys[static_cast<std::size_t>(index)];
}

}  // namespace

QVariantList rows_to_variant(const std::vector<KeyRow>& rows) {
  QVariantList out;
  // The index runs across all rows rather than restarting per row, matching flatten.
  int index = 0;
  for (const auto& row : rows) {
    QVariantList keys;
    for (const auto& key : row) {
      QVariantMap entry = face_of(key);
      entry.insert("index", index++);
      entry.insert("action", action_name(key.action));
      entry.insert("width", static_cast<double>(key.width));
      keys.append(entry);
    }
    out.append(QVariant(keys));
  }
  return out;
}

// --- text keyboard ---

TextKeyboardModel::TextKeyboardModel(QObject* parent) : QObject(parent) { refresh(); }

void TextKeyboardModel::set_target(interaction::TextCell* cell) {
  if (cell == target_) return;
  target_ = cell;
  emit targetChanged();
}

// refresh reruns whenever a watched cell emits, including when press itself writes symbols or
// shift.
void TextKeyboardModel::watch(interaction::BoolCell* cell) {
  if (cell) connect(cell, &interaction::BoolCell::valueChanged, this, &TextKeyboardModel::refresh);
}

void TextKeyboardModel::set_symbols(interaction::BoolCell* cell) {
  if (cell == symbols_) return;
  // Removes every connection from the old cell to this model before the new cell is watched, so
  // refresh stops following the old one.
  if (symbols_) disconnect(symbols_, nullptr, this, nullptr);
  symbols_ = cell;
  watch(cell);
  emit cellsChanged();
  refresh();
}

void TextKeyboardModel::set_shift(interaction::BoolCell* cell) {
  if (cell == shift_) return;
  if (shift_) disconnect(shift_, nullptr, this, nullptr);
  shift_ = cell;
  watch(cell);
  emit cellsChanged();
  refresh();
}

void TextKeyboardModel::set_max_chars(int max) {
  if (max == max_chars_) return;
  max_chars_ = max;
  emit maxCharsChanged();
}

void TextKeyboardModel::refresh() {
  const bool symbols = symbols_on();
  const auto rows = text_keyboard_rows(symbols, shift_on());
  keys_ = flatten(rows);
  QVariantList faces;
  for (const auto& key : keys_) faces.append(face_of(key));
  // Faces first: the keys a new layout creates read their face at once.
  faces_ = std::move(faces);
  emit facesChanged();
  // drawn_layer_ starts empty, so the first refresh always builds rows; after that only a layer
  // flip rebuilds rows and emits layoutChanged.
  if (drawn_layer_ != symbols) {
    drawn_layer_ = symbols;
    rows_ = rows_to_variant(rows);
    emit layoutChanged();
  }
}

void TextKeyboardModel::press(int index) {
  const KeySpec* key = key_at(keys_, index);
  if (key == nullptr) return;
  // The press works on a snapshot: the target's text (empty without a target) and both flags.
  TextKeyboardCells cells{target_ ? target_->value().toStdString() : std::string(), symbols_on(),
                          shift_on()};
  const std::string before = cells.text;
  // A negative maxChars becomes 0, and since press_text_key types only while the count is below
  // the limit, nothing is typed; backspace, Shift and the layer key still work.
  press_text_key(cells, *key, max_chars_ < 0 ? 0u : static_cast<unsigned>(max_chars_));
  // The text is written only when it changed; the flags are written whenever their cell is set.
  if (target_ && cells.text != before) target_->set_value(QString::fromStdString(cells.text));
  if (symbols_) symbols_->set_value(cells.symbols);
  if (shift_) shift_->set_value(cells.shift);
}

// Uses the letters layer without Shift; each row is the sum of its key widths plus one gap between
// neighbours. A twelve-key row with gap 4 gives 12 × 92 + 11 × 4 = 1148.
qreal TextKeyboardModel::naturalWidth(qreal gap) const {
  qreal widest = 0;
  for (const auto& row : text_keyboard_rows(false, false)) {
    qreal width = gap * static_cast<qreal>(row.size() - 1);
    for (const auto& key : row) width += key.width;
    widest = std::max(widest, width);
  }
  return widest;
}

// --- amount keypad ---

AmountPadModel::AmountPadModel(QObject* parent) : QObject(parent) { set_prefix(QString()); }

void AmountPadModel::set_prefix(const QString& prefix) {
  // The keys_ check lets the constructor's call build rows even though its empty prefix already
  // equals prefix_.
  if (prefix == prefix_ && !keys_.empty()) return;
  prefix_ = prefix;
  const auto rows = amount_pad_rows(prefix_.toStdString());
  keys_ = flatten(rows);
  rows_ = rows_to_variant(rows);
  emit rowsChanged();
}

void AmountPadModel::press(int index) {
  const KeySpec* key = key_at(keys_, index);
  // press_amount_key returns the text unchanged for keys other than characters and backspace.
  if (key == nullptr || !target_) return;
  // One write of the whole text.
  target_->set_value(QString::fromStdString(press_amount_key(target_->value().toStdString(), *key)));
}

// --- PIN keypad ---

PinPadModel::PinPadModel(QObject* parent) : QObject(parent) {
  // The PIN keys never change, so rows are built once here, matching the CONSTANT rows property.
  const auto rows = pin_pad_rows();
  keys_ = flatten(rows);
  rows_ = rows_to_variant(rows);
}

void PinPadModel::press(int index) {
  const KeySpec* key = key_at(keys_, index);
  if (key == nullptr || !target_) return;
  std::string pin = target_->value().toStdString();
  // A negative maxLength becomes 0, which blocks every digit while backspace still works.
  press_pin_key(pin, *key, max_length_ < 0 ? 0u : static_cast<unsigned>(max_length_));
  target_->set_value(QString::fromStdString(pin));
}

}  // namespace pos_app::keyboard
