#pragma once
// Small list helpers over records that several screens and tickets share.

#include "bill.hpp"

#include <functional>
#include <ranges>
#include <string>
#include <vector>

namespace pos_core {

// The bills whose status is OPEN, in their order. The result refers into bills and is used
// while that list is alive; a temporary list is refused so that nothing dangles.
std::vector<std::reference_wrapper<const Bill>> bills_still_open(const std::vector<Bill>& bills);
std::vector<std::reference_wrapper<const Bill>> bills_still_open(std::vector<Bill>&&) = delete;

// A copy of one text field of every record, in order: the ids of a modifier group's choices
// (clone_texts(group.modifiers, &MenuModifier::id)), the titles of the queued print jobs.
template <std::ranges::input_range Records, class R>
std::vector<std::string> clone_texts(const Records& records, std::string R::*field) {
  std::vector<std::string> out;
  if constexpr (std::ranges::sized_range<Records>) out.reserve(std::ranges::size(records));
  for (const R& record : records) out.push_back(record.*field);
  return out;
}

}  // namespace pos_core
