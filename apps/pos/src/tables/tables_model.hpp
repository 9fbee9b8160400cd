#pragma once
// The tables screen's view model: the header's texts, the room tabs, the selected room's tables
// (with their place on the plan) and the pending-work panel's rows, taken from the published
// state, and every press of the screen as a command.
//
// The lists are keyed and brought up to date row by row, so a card's open reject picker (kept
// here, by the card's key) and the scroll positions survive updates of other rows.
//
//   TablesModel { id: model; screenWidth: root.width; screenHeight: root.height }
//   Repeater { model: model.tables; delegate: TableTile { … } }

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/keyed_list_model.hpp"
#include "app/screen_model.hpp"
#include "business.hpp"
#include "tables/tables.hpp"

namespace pos_app::tables {

// What the screen reads of the published state.
struct TablesProps {
  std::shared_ptr<const pos_core::Snapshot> snapshot;  // null outside the loaded phase
  std::optional<std::string> selected_room_id;
  bool list_view = false;
  std::vector<std::string> in_flight;
  std::optional<std::string> available_release;
  std::optional<std::string> available_link;
  pos_core::NetworkStatus network;
  bool operator==(const TablesProps&) const = default;
};

TablesProps tables_props(const pos_core::controller::PosState& state);

// What the pending panel's rows are.
enum class PendingRow : std::uint8_t { Card = 0, Empty = 1, KitchenHeading = 2 };

class TablesModel : public app::ScreenModel {
  Q_OBJECT
  QML_ELEMENT
  // Header.
  Q_PROPERTY(QString businessName READ business_name NOTIFY headerChanged)
  Q_PROPERTY(QString deviceText READ device_text NOTIFY headerChanged)
  Q_PROPERTY(QString businessDay READ business_day NOTIFY headerChanged)
  Q_PROPERTY(bool kiosk READ kiosk NOTIFY headerChanged)
  // The kiosk's network button: "Ethernet", "Wi-Fi · Kafe · %72", …
  Q_PROPERTY(QString networkLabel READ network_label NOTIFY headerChanged)
  Q_PROPERTY(bool updateShown READ update_shown NOTIFY headerChanged)
  Q_PROPERTY(QString updateText READ update_text NOTIFY headerChanged)
  Q_PROPERTY(QString updateLink READ update_link NOTIFY headerChanged)
  // Rooms: key (id), name, selected, tabName (the accessible name).
  Q_PROPERTY(pos_app::app::KeyedListModel* rooms READ rooms CONSTANT)
  Q_PROPERTY(bool listView READ list_view NOTIFY viewChanged)
  Q_PROPERTY(QString toggleLabel READ toggle_label NOTIFY viewChanged)
  // The selected room has no tables (or none is selected): the empty state.
  Q_PROPERTY(bool empty READ empty NOTIFY viewChanged)
  // The selected room's tables: key (id), tableLabel, stateFill, stateName, amount, tileName,
  // cardName, and on the plan tileX, tileY, tileWidth, tileHeight (as drawn), tileRadius.
  Q_PROPERTY(pos_app::app::KeyedListModel* tables READ tables CONSTANT)
  // The screen's size, which the plan is fitted to.
  Q_PROPERTY(qreal screenWidth READ screen_width WRITE set_screen_width NOTIFY screenChanged)
  Q_PROPERTY(qreal screenHeight READ screen_height WRITE set_screen_height NOTIFY screenChanged)
  Q_PROPERTY(qreal planWidth READ plan_width NOTIFY planChanged)
  Q_PROPERTY(qreal planHeight READ plan_height NOTIFY planChanged)
  // The pending panel's rows in order (PendingRow in rowType): the waiting cards, the empty
  // state when none waits, the kitchen heading and the kitchen cards. Card roles: cardName, kind,
  // kindLabel, kindColour, title, roomName, createdAt (ms), isOrder, numberLabel, total, lines,
  // note, sending, pickerOpen, actions [{label, name, primary}], rejectNoOneName,
  // rejectWrongName; the empty row uses heading and hint, the kitchen heading heading.
  Q_PROPERTY(pos_app::app::KeyedListModel* pending READ pending CONSTANT)
  Q_PROPERTY(int waitingCount READ waiting_count NOTIFY pendingChanged)

 public:
  explicit TablesModel(QObject* parent = nullptr);

  const TablesProps& props() const { return props_; }

  QString business_name() const { return business_name_; }
  QString device_text() const { return device_text_; }
  QString business_day() const { return business_day_; }
  bool kiosk() const;
  bool update_shown() const { return update_shown_; }
  QString update_text() const { return update_text_; }
  QString update_link() const { return update_link_; }
  QString network_label() const { return network_label_; }
  app::KeyedListModel* rooms() const { return rooms_; }
  bool list_view() const { return props_.list_view; }
  QString toggle_label() const;
  bool empty() const { return empty_; }
  app::KeyedListModel* tables() const { return tables_; }
  qreal screen_width() const { return screen_.width; }
  qreal screen_height() const { return screen_.height; }
  void set_screen_width(qreal width);
  void set_screen_height(qreal height);
  qreal plan_width() const { return plan_.width; }
  qreal plan_height() const { return plan_.height; }
  app::KeyedListModel* pending() const { return pending_; }
  int waiting_count() const { return waiting_count_; }

  // The entries shown now, sorted.
  const std::vector<PendingItem>& items() const { return items_; }

  Q_INVOKABLE void selectRoom(const QString& id);
  Q_INVOKABLE void toggleView();
  Q_INVOKABLE void openTable(const QString& id);
  Q_INVOKABLE void openDayClose();
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void openNetwork();
  // The action button `index` of the card `key`: a transition, or the reject picker opened.
  Q_INVOKABLE void pressAction(const QString& key, int index);
  // choice: RejectChoice (no one at the table 0, wrong table 1).
  Q_INVOKABLE void reject(const QString& key, int choice);
  Q_INVOKABLE void closePicker(const QString& key);
  // The age of a card created at `createdAtMs`, now; `tick` only makes a binding ask again.
  Q_INVOKABLE QString ageText(double createdAtMs, int tick = 0) const;
  // The clock now in the business's zone; `tick` as above.
  Q_INVOKABLE QString clockText(int tick = 0) const;
  Q_INVOKABLE QString clockName(const QString& text) const;

 signals:
  void headerChanged();
  void viewChanged();
  void screenChanged();
  void planChanged();
  void pendingChanged();

 protected:
  void take(const pos_core::controller::PosState& state) override;

 private:
  const PendingItem* item(const QString& key) const;
  void take_header();
  void take_rooms();
  void take_tables();
  void take_pending();
  void sync_pending_rows();

  TablesProps props_;
  bool taken_ = false;

  QString business_name_, device_text_, business_day_, update_text_, update_link_, network_label_;
  bool update_shown_ = false;
  bool first_header_ = true;  // `kiosk` is known once attached
  pos_core::TimeZone zone_;
  bool empty_ = true;
  Size screen_{1280, 800};
  Size plan_;
  std::vector<PendingItem> items_;
  std::set<std::string> picker_open_;  // keys of the cards whose reject picker is open
  // The card rows last made, by key, with what each was made from: a card whose entry, sending
  // flag and picker are unchanged keeps its row (a state update changes few of some hundred).
  struct CardRow {
    PendingItem item;
    bool sending = false;
    bool picker_open = false;
    app::KeyedListModel::Row row;
  };
  std::unordered_map<std::string, CardRow> card_rows_;
  int waiting_count_ = 0;

  app::KeyedListModel* rooms_;
  app::KeyedListModel* tables_;
  app::KeyedListModel* pending_;
};

}  // namespace pos_app::tables
