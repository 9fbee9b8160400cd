#pragma once
// Lambdas joined into one overload set, for std::visit over a variant's alternatives.

namespace pos_core {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace pos_core
