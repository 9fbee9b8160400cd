#pragma once
// `Layer` in QML: a screen or dialog that takes physical keys places one inside itself.
//
//   Layer { onKeyPressed: (event) => { if (event.key === "Escape") root.closeRequested() } }
//
// The layer is registered when it is created and removed the moment its item leaves the
// window (a Loader turning inactive, a Repeater dropping its delegate), not when the object is
// finally deleted. Only the top layer's keyPressed is emitted, and only where physical keys
// count; show layered screens through a Loader (or create and destroy them), not `visible`.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "interaction/key_event_value.hpp"
#include "interaction/layer_stack.hpp"

namespace pos_app::interaction {

class Interaction;

class LayerItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(Layer)
  Q_PROPERTY(bool atTop READ is_top NOTIFY topChanged)
  Q_PROPERTY(bool registered READ registered NOTIFY topChanged)

 public:
  explicit LayerItem(QQuickItem* parent = nullptr);
  ~LayerItem() override;

  // The guard: this layer is the top of the stack and physical keys count.
  Q_INVOKABLE bool isTop() const { return is_top(); }
  bool is_top() const;
  bool registered() const { return registered_; }
  std::uint64_t id() const { return id_; }
  Layer layer() const;

  void deliver(const KeyEvent& event) { emit keyPressed(KeyEventValue(event)); }

 signals:
  void keyPressed(pos_app::interaction::KeyEventValue event);
  void topChanged();

 protected:
  void classBegin() override;
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 private:
  void enter();
  void leave();

  std::uint64_t id_ = 0;
  bool completed_ = false;
  bool registered_ = false;
  QPointer<Interaction> interaction_;
};

}  // namespace pos_app::interaction
