#pragma once
// Which screen or dialog takes physical keys: every one that does registers a layer, and only
// the layer registered last (the top) acts. UI thread only; no Qt.

#include <cstdint>
#include <vector>

namespace pos_app::interaction {

// A new layer id: process-wide, from 1 up, never reused (0 is never issued).
std::uint64_t next_layer_id() noexcept;

class InteractionStack {
 public:
  // Registers a layer. Ids are issued in creation order, so the stack stays in ascending order;
  // a layer created before another but registered after it still lies below it.
  void push(std::uint64_t id);
  // Removes every entry equal to id; the others keep their order.
  void remove(std::uint64_t id);

  bool empty() const noexcept { return ids_.empty(); }
  std::size_t size() const noexcept { return ids_.size(); }
  // 0 when empty.
  std::uint64_t top() const noexcept { return ids_.empty() ? 0 : ids_.back(); }
  bool contains(std::uint64_t id) const noexcept;
  const std::vector<std::uint64_t>& ids() const noexcept { return ids_; }

 private:
  std::vector<std::uint64_t> ids_;
};

// What a screen holds for its layer. The guard of every layer's key handler, evaluated when
// the key arrives.
struct Layer {
  std::uint64_t id = 0;
  const InteractionStack* stack = nullptr;  // none: keys never reach this layer
  bool physical_keyboard = false;           // false on the kiosk and without platform facts

  bool is_top() const noexcept {
    return physical_keyboard && stack != nullptr && !stack->empty() && stack->top() == id;
  }
};

}  // namespace pos_app::interaction
