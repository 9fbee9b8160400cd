#pragma once
// The basket's rows for QML, addressed by position: lines have no identity of their own (the
// same product may stand on two lines), so a line that goes is removed at its index and the
// delegates below it move up and take their new index, while their quantities stay theirs.

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "order_entry/order_entry.hpp"

namespace pos_app::order_entry {

struct BasketRow {
  QString name;
  QString title;
  QString total_text;
  QString note;
  int quantity = 0;
  bool operator==(const BasketRow&) const = default;
};

BasketRow basket_row(const BasketLine& line);

class BasketRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { Name = Qt::UserRole + 1, Title, TotalText, Note, Quantity };

  explicit BasketRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return static_cast<int>(rows_.size()); }
  const std::vector<BasketRow>& rows() const { return rows_; }

  // Brings the rows to `next` with the fewest signals: one removal where a single row went
  // (the rows after it keep their delegates), one insertion where a row was appended, and
  // changes in place otherwise.
  void sync(std::vector<BasketRow> next);

 signals:
  void countChanged();

 private:
  void change(int at, BasketRow row);

  std::vector<BasketRow> rows_;
};

}  // namespace pos_app::order_entry
