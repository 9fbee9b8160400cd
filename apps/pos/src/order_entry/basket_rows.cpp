/*
 * Keeps a QML list model in step with the basket without resetting it. basket_row formats one line
 * into display strings, and sync compares the new rows with the held ones by position. QML then
 * gets a single removal, an append, or a per-role dataChanged for each row that differs. change
 * compares one row field by field and names only the roles that moved. countChanged follows the
 * structural signals whenever the length differs.
 */
#include "order_entry/basket_rows.hpp"

#include <algorithm>

#include "app/qml_text.hpp"
#include "money.hpp"

namespace pos_app::order_entry {

namespace {
using app::qs;
using app::qs_name;
}  // namespace

// The total text is line_total formatted from minor units, so a saturated total shows the int64
// limit.
BasketRow basket_row(const BasketLine& line) {
  return BasketRow{qs_name(line.name), qs(line_title(line)), qs(pos_core::money::format_minor(line_total(line))),
                   qs(line.note), line.quantity};
}

int BasketRowsModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has children.
  return parent.isValid() ? 0 : count();
}

QVariant BasketRowsModel::data(const QModelIndex& index, int role) const {
  // Invalid or out-of-range indexes give an empty QVariant instead of reading rows_.
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const BasketRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Name: return row.name;
    case Title: return row.title;
    case TotalText: return row.total_text;
    case Note: return row.note;
    case Quantity: return row.quantity;
    default: return {};
  }
}

QHash<int, QByteArray> BasketRowsModel::roleNames() const {
  return {{Name, "name"}, {Title, "title"}, {TotalText, "totalText"}, {Note, "note"}, {Quantity, "quantity"}};
}

void BasketRowsModel::change(int at, BasketRow row) {
  // The caller keeps `at` within 0..count()-1; nothing is checked here.
  BasketRow& have = rows_[static_cast<std::size_t>(at)];
  // Identical rows emit nothing, so an unchanged delegate is not refreshed.
  if (have == row) return;
  QList<int> roles;
  if (have.name != row.name) roles.append(Name);
  if (have.title != row.title) roles.append(Title);
  if (have.total_text != row.total_text) roles.append(TotalText);
  if (have.note != row.note) roles.append(Note);
  if (have.quantity != row.quantity) roles.append(Quantity);
  // The differing roles are collected before the move, while the old values are still there to
  // compare.
  have = std::move(row);
  const QModelIndex index = createIndex(at, 0);
  emit dataChanged(index, index, roles);
}

void BasketRowsModel::sync(std::vector<BasketRow> next) {
  const int before = count();
  const int after = static_cast<int>(next.size());

  // Example: held [A,B,C] and next [A,C]. The first difference is at 1 (C against B), and
  // next[1..] equals rows_[2..], so only row 1 is removed and C keeps its delegate.
  if (after + 1 == before) {
    // One row gone: the first position where they differ, if everything after it moved up.
    const auto mismatch = std::mismatch(next.begin(), next.end(), rows_.begin());
    // When next is a prefix of rows_ (the last row went), the mismatch is at next.end(), so at
    // equals after and the last row is removed.
    const int at = static_cast<int>(mismatch.first - next.begin());
    // If the rest does not line up, e.g. [A,B,C] to [A,X], the general path below changes row 1 in
    // place and removes row 2.
    if (std::equal(next.begin() + at, next.end(), rows_.begin() + at + 1)) {
      beginRemoveRows(QModelIndex(), at, at);
      rows_.erase(rows_.begin() + at);
      endRemoveRows();
      emit countChanged();
      return;
    }
  }

  // General path: overwrite the shared prefix in place, then append or cut the tail as one block.
  const int common = std::min(before, after);
  for (int i = 0; i < common; ++i) change(i, std::move(next[static_cast<std::size_t>(i)]));
  if (after > before) {
    beginInsertRows(QModelIndex(), before, after - 1);
    for (int i = before; i < after; ++i) rows_.push_back(std::move(next[static_cast<std::size_t>(i)]));
    endInsertRows();
  } else if (after < before) {
    beginRemoveRows(QModelIndex(), after, before - 1);
    rows_.erase(rows_.begin() + after, rows_.end());
    endRemoveRows();
  }
  // Only a change of length notifies count.
  if (count() != before) emit countChanged();
}

}  // namespace pos_app::order_entry
