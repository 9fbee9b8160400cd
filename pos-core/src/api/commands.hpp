#pragma once
// The twelve remote commands the cloud carries out for the till, their routes, their bodies
// and the reply each one answers with.
//
// Bodies are generic JSON documents: every object lists its members in ascending byte order
// of their keys, at every level, whatever order the records declare. Members marked "left
// out when" below are not written at all in that case; every other absent value is null.

#include "bill.hpp"
#include "business_day.hpp"
#include "json/datetime.hpp"
#include "json/value.hpp"
#include "order.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace pos_core::api {

enum class Method;

// Why an order is rejected: {"type":"NO_ONE_AT_TABLE"}, {"type":"WRONG_TABLE"},
// {"text":"…","type":"OTHER"}.
struct RejectReason {
  struct NoOneAtTable {
    bool operator==(const NoOneAtTable&) const = default;
  };
  struct WrongTable {
    bool operator==(const WrongTable&) const = default;
  };
  struct Other {
    std::string text;
    bool operator==(const Other&) const = default;
  };
  std::variant<NoOneAtTable, WrongTable, Other> value;
  bool operator==(const RejectReason&) const = default;
};

// Why a line is made complimentary or voided.
struct VoidReason {
  struct Complimentary {
    bool operator==(const Complimentary&) const = default;
  };
  struct WrongOrder {
    bool operator==(const WrongOrder&) const = default;
  };
  struct CustomerChanged {
    bool operator==(const CustomerChanged&) const = default;
  };
  struct Other {
    std::string text;
    bool operator==(const Other&) const = default;
  };
  std::variant<Complimentary, WrongOrder, CustomerChanged, Other> value;
  bool operator==(const VoidReason&) const = default;
};

struct TransitionRequest {
  OrderStatus to = OrderStatus::Accepted;
  std::optional<RejectReason> reason;  // left out when none
  std::int32_t version = 0;            // the order's version as the till knows it
  bool operator==(const TransitionRequest&) const = default;
};

// Opening a bill names the table to open it on; moving one names the table to move it to.
struct TableRequest {
  std::string table_id;
  bool operator==(const TableRequest&) const = default;
};

struct OrderItemRequest {
  std::string product_id;
  std::uint8_t quantity = 1;
  std::vector<std::string> modifier_ids;  // left out when empty
  std::optional<std::string> note;        // left out when none
  bool operator==(const OrderItemRequest&) const = default;
};

struct CreateOrderRequest {
  std::string table_id;
  std::optional<std::string> locale;  // left out when none
  std::optional<std::string> note;    // left out when none
  std::vector<OrderItemRequest> items;
  bool operator==(const CreateOrderRequest&) const = default;
};

struct PaymentRequest {
  PaymentMethod method = PaymentMethod::Cash;
  std::optional<std::string> other_label;            // left out when none
  std::int64_t amount_minor = 0;                     // toward the bill, without the tip
  std::optional<std::int64_t> tip_minor;             // left out when none
  std::optional<std::int64_t> tendered_minor;        // left out when none
  std::optional<std::vector<std::string>> line_ids;  // left out when none; an empty list is []
  bool operator==(const PaymentRequest&) const = default;
};

struct ReasonRequest {
  std::string reason;
  bool operator==(const ReasonRequest&) const = default;
};

struct DiscountRequest {
  std::optional<Discount> discount;   // none removes the discount and is written as null
  std::optional<std::string> reason;  // left out when none
  bool operator==(const DiscountRequest&) const = default;
};

struct VoidLineRequest {
  VoidReason reason;
  bool operator==(const VoidLineRequest&) const = default;
};

struct MergeRequest {
  std::string source_bill_id;  // merged into the command's bill
  bool operator==(const MergeRequest&) const = default;
};

struct Route {
  Method method;
  std::string path;  // below /api/v1, ids already percent-encoded as one segment each
  bool operator==(const Route&) const = default;
};

struct RemoteCommand {
  struct TransitionOrder {
    std::string order_id;
    TransitionRequest request;
    bool operator==(const TransitionOrder&) const = default;
  };
  struct OpenBill {
    TableRequest request;
    bool operator==(const OpenBill&) const = default;
  };
  struct CreateOrder {
    CreateOrderRequest request;
    bool operator==(const CreateOrder&) const = default;
  };
  struct RecordPayment {
    std::string bill_id;
    PaymentRequest request;
    bool operator==(const RecordPayment&) const = default;
  };
  struct VoidPayment {
    std::string bill_id;
    std::string payment_id;
    ReasonRequest request;
    bool operator==(const VoidPayment&) const = default;
  };
  struct SetDiscount {
    std::string bill_id;
    DiscountRequest request;
    bool operator==(const SetDiscount&) const = default;
  };
  struct VoidLine {
    std::string bill_id;
    std::string line_id;
    VoidLineRequest request;
    bool operator==(const VoidLine&) const = default;
  };
  struct CloseBill {
    std::string bill_id;
    bool operator==(const CloseBill&) const = default;
  };
  struct ReopenBill {
    std::string bill_id;
    ReasonRequest request;
    bool operator==(const ReopenBill&) const = default;
  };
  struct MoveBill {
    std::string bill_id;
    TableRequest request;
    bool operator==(const MoveBill&) const = default;
  };
  struct MergeBills {
    std::string bill_id;
    MergeRequest request;
    bool operator==(const MergeBills&) const = default;
  };
  struct CloseBusinessDay {
    json::Date date;
    bool operator==(const CloseBusinessDay&) const = default;
  };

  using Value = std::variant<TransitionOrder, OpenBill, CreateOrder, RecordPayment, VoidPayment, SetDiscount,
                             VoidLine, CloseBill, ReopenBill, MoveBill, MergeBills, CloseBusinessDay>;
  Value value;

  RemoteCommand(Value v) : value(std::move(v)) {}
  template <class C>
    requires std::is_constructible_v<Value, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, RemoteCommand>)
  RemoteCommand(C&& c) : value(std::forward<C>(c)) {}

  // Method and path (given to ApiClient::url).
  Route route() const;
  // The body document; closing a bill or the business day sends the empty object.
  json::Value body() const;
  // What the command's subject is marked with while it is in flight: the order id, the table
  // id, the bill id, or "day:{date}".
  std::string pending_key() const;

  bool operator==(const RemoteCommand&) const = default;
};

// The success answer of a command: an Order for the transition and the new order, a
// BusinessDay for the day close, a BillDetail for the nine bill commands.
struct RemoteReply {
  enum class Kind : std::uint8_t { Order = 0, Bill = 1, Day = 2 };
  std::variant<Order, BillDetail, BusinessDay> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  const Order* order() const { return std::get_if<Order>(&value); }
  const BillDetail* bill() const { return std::get_if<BillDetail>(&value); }
  const BusinessDay* day() const { return std::get_if<BusinessDay>(&value); }

  bool operator==(const RemoteReply&) const = default;
};

// The reply a command expects.
RemoteReply::Kind reply_kind(const RemoteCommand& command);

}  // namespace pos_core::api
