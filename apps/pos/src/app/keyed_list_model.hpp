#pragma once
// A list for QML that is brought up to date by key, never reset: rows whose key is gone are
// removed, new keys inserted, rows that moved are moved and changed values signalled, so a
// delegate of an unchanged row keeps its state (an open picker, a scroll position).
//
//   ListView { model: Pos.rooms; delegate: Chip { required property string key; required property string name } }

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pos_app::app {

class KeyedListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the bridge")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  struct Row {
    QString key;
    QVariantList values;  // one per role, in the roles' order
    bool operator==(const Row&) const = default;
  };

  // The role "key" and then `roles`, each readable by its name in a delegate.
  explicit KeyedListModel(QList<QByteArray> roles, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return static_cast<int>(rows_.size()); }
  const std::vector<Row>& rows() const { return rows_; }
  Q_INVOKABLE QString keyAt(int row) const;
  // The value of `role` in `row` (undefined for no such row or role): lets a test or a view
  // read rows that have no delegate.
  Q_INVOKABLE QVariant valueAt(int row, const QString& role) const;
  Q_INVOKABLE bool contains(const QString& key) const;

  // Brings the rows to `next`; of rows that share a key only the first counts.
  void sync(std::vector<Row> next);

 signals:
  void countChanged();

 private:
  QSet<QString> longest_ordered_run(const QHash<QString, int>& wanted_at) const;

  QList<QByteArray> roles_;
  std::vector<Row> rows_;
};

}  // namespace pos_app::app
