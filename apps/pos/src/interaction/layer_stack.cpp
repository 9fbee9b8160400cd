/*
 * Keeps layer ids in a sorted vector. push inserts after any equal id (upper_bound), so the
 * largest id sits at the back as the top.
 */
#include "interaction/layer_stack.hpp"

#include <algorithm>
#include <atomic>

namespace pos_app::interaction {

std::uint64_t next_layer_id() noexcept {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void InteractionStack::push(std::uint64_t id) {
  ids_.insert(std::upper_bound(ids_.begin(), ids_.end(), id), id);
}

void InteractionStack::remove(std::uint64_t id) { std::erase(ids_, id); }

bool InteractionStack::contains(std::uint64_t id) const noexcept {
  return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

}  // namespace pos_app::interaction
