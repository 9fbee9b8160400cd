/*
 * Keeps a QML Layer registered with its engine's Interaction while its item is complete and in a
 * window. It registers on completion and unregisters on leaving the window or on destruction. When
 * put back into a window, it registers again with a fresh id, so it lands on top. registered_
 * guards enter and leave, so a repeated call does nothing.
 */
#include "interaction/layer_item.hpp"

#include <QQmlEngine>

#include "interaction/interaction.hpp"

namespace pos_app::interaction {

LayerItem::LayerItem(QQuickItem* parent) : QQuickItem(parent) {}

LayerItem::~LayerItem() { leave(); }

void LayerItem::classBegin() {
  QQuickItem::classBegin();
  // The id is taken at creation, so layers created together stack in creation order.
  id_ = next_layer_id();
}

void LayerItem::componentComplete() {
  QQuickItem::componentComplete();
  completed_ = true;
  // id_ still 0 means classBegin did not run; the item still gets an id before it registers.
  if (id_ == 0) id_ = next_layer_id();
  enter();
}

void LayerItem::itemChange(ItemChange change, const ItemChangeData& data) {
  QQuickItem::itemChange(change, data);
  if (change != ItemSceneChange || !completed_) return;
  if (data.window == nullptr) {
    leave();
  } else if (!registered_) {
    // Back in a window after leaving one: registered again, as a new layer on top.
    id_ = next_layer_id();
    enter();
  }
}

void LayerItem::enter() {
  if (registered_) return;
  // Without an engine or an Interaction nothing registers, and registered_ stays false, so a later
  // enter can try again.
  if (!interaction_) {
    QQmlEngine* engine = qmlEngine(this);
    if (engine == nullptr) return;
    interaction_ = Interaction::of(engine);
    if (!interaction_) return;
    connect(interaction_, &Interaction::stackChanged, this, &LayerItem::topChanged);
    connect(interaction_, &Interaction::platformChanged, this, &LayerItem::topChanged);
  }
  registered_ = true;
  interaction_->register_layer(this, id_);
}

void LayerItem::leave() {
  if (!registered_) return;
  registered_ = false;
  if (interaction_) interaction_->unregister_layer(id_);
}

bool LayerItem::is_top() const { return registered_ && layer().is_top(); }

Layer LayerItem::layer() const {
  if (!interaction_) return Layer{id_, nullptr, false};
  return interaction_->layer(id_);
}

}  // namespace pos_app::interaction
