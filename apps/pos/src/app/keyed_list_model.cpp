#include "app/keyed_list_model.hpp"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace pos_app::app {

KeyedListModel::KeyedListModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

int KeyedListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  if (role == Qt::UserRole || role == Qt::DisplayRole) return row.key;
  const int value = role - Qt::UserRole - 1;
  if (value < 0 || value >= row.values.size()) return {};
  return row.values[value];
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
  QHash<int, QByteArray> names{{Qt::UserRole, "key"}};
  for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + 1 + i, roles_[i]);
  return names;
}

QString KeyedListModel::keyAt(int row) const {
  return row >= 0 && row < count() ? rows_[static_cast<std::size_t>(row)].key : QString();
}

QVariant KeyedListModel::valueAt(int row, const QString& role) const {
  if (role == QLatin1String("key")) return keyAt(row);
  const qsizetype at = roles_.indexOf(role.toUtf8());
  if (at < 0 || row < 0 || row >= count()) return {};
  return data(createIndex(row, 0), Qt::UserRole + 1 + static_cast<int>(at));
}

bool KeyedListModel::contains(const QString& key) const {
  return std::any_of(rows_.begin(), rows_.end(), [&](const Row& r) { return r.key == key; });
}

// The keys of a longest run of the current rows (not necessarily adjacent) whose wanted
// places rise in their current order; every current row has a wanted place.
QSet<QString> KeyedListModel::longest_ordered_run(const QHash<QString, int>& wanted_at) const {
  const std::size_t n = rows_.size();
  std::vector<int> place(n);
  for (std::size_t j = 0; j < n; ++j) place[j] = wanted_at.value(rows_[j].key);
  // Patience sorting: tails[k] is the row ending the best run of length k + 1 found so far.
  std::vector<std::size_t> tails;
  std::vector<std::ptrdiff_t> before(n, -1);
  for (std::size_t j = 0; j < n; ++j) {
    auto it = std::lower_bound(tails.begin(), tails.end(), place[j],
                               [&](std::size_t t, int p) { return place[t] < p; });
    if (it != tails.begin()) before[j] = static_cast<std::ptrdiff_t>(*(it - 1));
    if (it == tails.end()) {
      tails.push_back(j);
    } else {
      *it = j;
    }
  }
  QSet<QString> run;
  for (std::ptrdiff_t j = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); j >= 0; j = before[j]) {
    run.insert(rows_[static_cast<std::size_t>(j)].key);
  }
  return run;
}

void KeyedListModel::sync(std::vector<Row> next) {
  {
    QSet<QString> seen;
    std::erase_if(next, [&](const Row& r) {
      if (seen.contains(r.key)) return true;
      seen.insert(r.key);
      return false;
    });
  }
  const int before = count();

  QSet<QString> wanted;
  for (const Row& r : next) wanted.insert(r.key);
  for (int i = count() - 1; i >= 0; --i) {
    if (wanted.contains(rows_[static_cast<std::size_t>(i)].key)) continue;
    // A run of gone rows goes in one removal.
    int first = i;
    while (first > 0 && !wanted.contains(rows_[static_cast<std::size_t>(first - 1)].key)) --first;
    beginRemoveRows(QModelIndex(), first, i);
    rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
    endRemoveRows();
    i = first;
  }

  // The longest run of rows already in their wanted order stays where it is and only the
  // others move, so one row that goes far down is one move, not one per row it passes.
  QHash<QString, int> wanted_at;
  for (std::size_t i = 0; i < next.size(); ++i) wanted_at.insert(next[i].key, static_cast<int>(i));
  const QSet<QString> staying = longest_ordered_run(wanted_at);

  for (std::size_t i = 0; i < next.size(); ++i) {
    Row& want = next[i];
    const int at = static_cast<int>(i);
    while (i < rows_.size() && rows_[i].key != want.key && staying.contains(want.key) &&
           !staying.contains(rows_[i].key)) {
      // Everything before i is in place and the staying rows keep their order, so the row
      // here is one that moves: it goes down to where it is wanted.
      const int from = at;
      const int to = std::min(wanted_at.value(rows_[i].key), count() - 1);
      beginMoveRows(QModelIndex(), from, from, QModelIndex(), to + 1);
      Row moved = std::move(rows_[i]);
      rows_.erase(rows_.begin() + from);
      rows_.insert(rows_.begin() + to, std::move(moved));
      endMoveRows();
    }
    if (i >= rows_.size() || rows_[i].key != want.key) {
      auto found = std::find_if(rows_.begin() + static_cast<std::ptrdiff_t>(std::min(i, rows_.size())), rows_.end(),
                                [&](const Row& r) { return r.key == want.key; });
      if (found == rows_.end()) {
        beginInsertRows(QModelIndex(), at, at);
        rows_.insert(rows_.begin() + at, std::move(want));
        endInsertRows();
        continue;
      }
      const int from = static_cast<int>(found - rows_.begin());
      beginMoveRows(QModelIndex(), from, from, QModelIndex(), at);
      Row moved = std::move(*found);
      rows_.erase(found);
      rows_.insert(rows_.begin() + at, std::move(moved));
      endMoveRows();
    }
    Row& have = rows_[i];
    if (have.values == want.values) continue;
    QList<int> changed;
    for (int v = 0; v < std::max(have.values.size(), want.values.size()); ++v) {
      const QVariant old_value = v < have.values.size() ? have.values[v] : QVariant();
      const QVariant new_value = v < want.values.size() ? want.values[v] : QVariant();
      if (old_value != new_value) changed.append(Qt::UserRole + 1 + v);
    }
    have.values = std::move(want.values);
    const QModelIndex index = createIndex(at, 0);
    emit dataChanged(index, index, changed);
  }

  if (count() != before) emit countChanged();
}

}  // namespace pos_app::app
