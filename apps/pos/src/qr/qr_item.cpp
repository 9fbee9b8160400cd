/*
 * Keeps a QR matrix and its panel layout in step with the text and the box size. Each setter that
 * sees a new value calls rebuild, which re-encodes the text, recomputes the layout, resizes the
 * item, repaints and emits changed. paint then draws from those cached results.
 */
#include "qr/qr_item.hpp"

#include <QPainter>

namespace pos_app::qr {

namespace {
const QColor dark_module(0x11, 0x11, 0x11);
}

QrItem::QrItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(false);
  rebuild();
}

void QrItem::set_text(const QString& text) {
  if (text == text_) return;
  text_ = text;
  rebuild();
}

void QrItem::set_box_size(qreal size) {
  if (size == box_size_) return;
  box_size_ = size;
  rebuild();
}

void QrItem::rebuild() {
  // An empty text is never encoded, so it gives no matrix and no layout.
  matrix_ = text_.isEmpty() ? std::nullopt : encode(text_.toStdString());
  layout_ = matrix_ ? panel_layout(matrix_->size, static_cast<float>(box_size_)) : PanelLayout{};
  // Without a usable panel (no text, text that does not encode, or a box too small for one whole
  // pixel per module) the item keeps the box size as its implicit size.
  const qreal side = valid() ? layout_.panel : box_size_;
  setImplicitSize(side, side);
  update();
  emit changed();
}

void QrItem::paint(QPainter* painter) {
  if (!valid()) return;
  const int m = layout_.module;
  painter->fillRect(QRect(0, 0, layout_.panel, layout_.panel), Qt::white);
  for (int row = 0; row < matrix_->size; ++row) {
    for (int column = 0; column < matrix_->size; ++column) {
      if (!matrix_->at(row, column)) continue;
      // Dark modules are offset by the quiet zone, so the white fill above leaves a four-module
      // margin on each side.
      painter->fillRect(QRect(layout_.quiet + column * m, layout_.quiet + row * m, m, m), dark_module);
    }
  }
}

}  // namespace pos_app::qr
