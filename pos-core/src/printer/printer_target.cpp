#include "printer/printer_target.hpp"

#include <fmt/format.h>

namespace pos_core {

namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

std::string PrinterTarget::describe() const {
  return std::visit(
      Overload{
          [](const None&) { return std::string("Yazıcı yok"); },
          [](const Usb& u) { return fmt::format("USB yazıcı {}", u.path); },
          [](const Network& n) { return fmt::format("Ağ yazıcısı {}:{}", n.host, n.port); },
      },
      kind);
}

}  // namespace pos_core
