#pragma once
// The day-close screen's view model: its props from the published state, the close
// confirmation cell, and the screen's presses and keys.
//
//   DayCloseModel { id: model }              // in DayClosePage.qml
//   Button { label: "Özeti yazdır"; onPressed: model.printDaySummary() }

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "admin/day_close.hpp"
#include "app/screen_model.hpp"
#include "interaction/key_event_value.hpp"

namespace pos_app::admin {

class DayCloseModel : public app::ScreenModel {
  Q_OBJECT
  QML_ELEMENT
  // Everything the screen shows, as day_close_view derives it; see day_close_to_variant.
  Q_PROPERTY(QVariantMap view READ view NOTIFY viewChanged)

 public:
  explicit DayCloseModel(QObject* parent = nullptr);

  QVariantMap view() const { return view_variant_; }
  const DayCloseView& current() const { return view_; }
  bool confirming() const { return confirming_; }

  Q_INVOKABLE void leaveDayClose();
  Q_INVOKABLE void printDaySummary();
  Q_INVOKABLE void askConfirmation();
  Q_INVOKABLE void cancelConfirmation();
  Q_INVOKABLE void closeDay();
  // One physical key; the layer has checked that it is on top.
  Q_INVOKABLE void key(const pos_app::interaction::KeyEventValue& event);

 signals:
  void viewChanged();

 protected:
  void take(const pos_core::controller::PosState& state) override;

 private:
  void set_confirming(bool confirming);
  void rebuild();

  std::optional<DayCloseProps> props_;
  bool confirming_ = false;
  DayCloseView view_;
  QVariantMap view_variant_;
};

QVariantMap day_close_to_variant(const DayCloseView& view);

}  // namespace pos_app::admin
