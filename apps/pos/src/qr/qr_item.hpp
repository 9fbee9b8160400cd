#pragma once
// `QrCode` in QML: the QR panel of a text, drawn in whole-pixel modules on white with the
// quiet zone. While the text cannot be encoded it draws nothing and is `boxSize` square.
//
//   QrCode { text: link; boxSize: 360 }

#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "qr/qr.hpp"

namespace pos_app::qr {

class QrItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(QrCode)
  Q_PROPERTY(QString text READ text WRITE set_text NOTIFY changed)
  Q_PROPERTY(qreal boxSize READ box_size WRITE set_box_size NOTIFY changed)
  Q_PROPERTY(bool valid READ valid NOTIFY changed)
  Q_PROPERTY(int modules READ modules NOTIFY changed)
  Q_PROPERTY(int moduleSize READ module_size NOTIFY changed)
  Q_PROPERTY(int panelSize READ panel_size NOTIFY changed)

 public:
  explicit QrItem(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void set_text(const QString& text);
  qreal box_size() const { return box_size_; }
  void set_box_size(qreal size);

  bool valid() const { return matrix_.has_value() && layout_.module > 0; }
  int modules() const { return matrix_ ? matrix_->size : 0; }
  int module_size() const { return layout_.module; }
  int panel_size() const { return layout_.panel; }

  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  void rebuild();

  QString text_;
  qreal box_size_ = 360;
  std::optional<Matrix> matrix_;
  PanelLayout layout_;
};

}  // namespace pos_app::qr
