/*
 * Turns each remote command into the HTTP call that carries it out on the panel. route() picks the
 * method and the path under /api/v1, and body() builds the JSON document from the command's
 * request through the document overloads. pending_key() names the order, table, bill or day the
 * command acts on. execute ties these together: it writes the body compactly, adds the
 * Idempotency-Key header, and decodes the 2xx answer as the record that reply_kind picks, wrapped
 * in a RemoteReply. Optional members that are unset are left out of the documents, not written as
 * null.
 */
#include "api/commands.hpp"

#include "api/client.hpp"
#include "money.hpp"
#include "overloaded.hpp"

#include <fmt/format.h>

namespace pos_core::api {

namespace {

using json::Member;
using json::Object;

// Amounts in minor units go out as whatever money::serialize_minor makes of them, so every money
// field in these documents shares one encoding.
json::Value money_value(std::int64_t amount) { return json::Value(money::serialize_minor(amount)); }

// Copies the strings into a JSON array in their order; an empty vector gives [].
json::Value string_list(const std::vector<std::string>& items) {
  json::Array out;
  out.reserve(items.size());
  for (const auto& s : items) out.emplace_back(s);
  return json::Value(std::move(out));
}

// A tagged reason: its "type" and, for "OTHER", its "text".
template <class Other>
json::Value tagged(std::string_view type, const Other* other) {
  // With a null `other` the object holds only "type"; otherwise "text" is placed before "type".
  Object members;
  if (other) members.emplace_back("text", json::Value(other->text));
  members.emplace_back("type", json::Value(type));
  return json::Value::object(std::move(members));
}

json::Value document(const RejectReason& r) {
  return std::visit(Overloaded{
                        [](const RejectReason::NoOneAtTable&) {
                          // The cases without text pass nullptr, so Other must be named
                          // explicitly, because it cannot be deduced from a null pointer constant.
                          return tagged<RejectReason::Other>("NO_ONE_AT_TABLE", nullptr);
                        },
                        [](const RejectReason::WrongTable&) {
                          return tagged<RejectReason::Other>("WRONG_TABLE", nullptr);
                        },
                        [](const RejectReason::Other& o) { return tagged("OTHER", &o); },
                    },
                    r.value);
}

json::Value document(const VoidReason& r) {
  return std::visit(Overloaded{
                        [](const VoidReason::Complimentary&) {
                          return tagged<VoidReason::Other>("COMPLIMENTARY", nullptr);
                        },
                        [](const VoidReason::WrongOrder&) {
                          return tagged<VoidReason::Other>("WRONG_ORDER", nullptr);
                        },
                        [](const VoidReason::CustomerChanged&) {
                          return tagged<VoidReason::Other>("CUSTOMER_CHANGED", nullptr);
                        },
                        [](const VoidReason::Other& o) { return tagged("OTHER", &o); },
                    },
                    r.value);
}

// "reason" appears only when one is set; the version is converted to std::int64_t before it
// becomes a JSON number.
json::Value document(const TransitionRequest& r) {
  Object m;
  m.emplace_back("to", json::Value(wire_name(r.to)));
  if (r.reason) m.emplace_back("reason", document(*r.reason));
  m.emplace_back("version", json::Value(static_cast<std::int64_t>(r.version)));
  return json::Value::object(std::move(m));
}

json::Value document(const TableRequest& r) { return json::Value::object({{"table_id", json::Value(r.table_id)}}); }

// "modifier_ids" is written only when the list is non-empty and "note" only when set; the quantity
// is converted to an unsigned 64-bit number.
json::Value document(const OrderItemRequest& r) {
  Object m;
  m.emplace_back("product_id", json::Value(r.product_id));
  m.emplace_back("quantity", json::Value(static_cast<std::uint64_t>(r.quantity)));
  if (!r.modifier_ids.empty()) m.emplace_back("modifier_ids", string_list(r.modifier_ids));
  if (r.note) m.emplace_back("note", json::Value(*r.note));
  return json::Value::object(std::move(m));
}

// Unlike the optional members, "items" is always written, as [] for an order with no items.
json::Value document(const CreateOrderRequest& r) {
  Object m;
  m.emplace_back("table_id", json::Value(r.table_id));
  if (r.locale) m.emplace_back("locale", json::Value(*r.locale));
  if (r.note) m.emplace_back("note", json::Value(*r.note));
  json::Array items;
  items.reserve(r.items.size());
  for (const auto& item : r.items) items.push_back(document(item));
  m.emplace_back("items", json::Value(std::move(items)));
  return json::Value::object(std::move(m));
}

// Each optional amount, label or list is left out when unset; a line_ids that is set but empty is
// still written as [].
json::Value document(const PaymentRequest& r) {
  Object m;
  m.emplace_back("method", json::Value(wire_name(r.method)));
  if (r.other_label) m.emplace_back("other_label", json::Value(*r.other_label));
  m.emplace_back("amount_minor", money_value(r.amount_minor));
  if (r.tip_minor) m.emplace_back("tip_minor", money_value(*r.tip_minor));
  if (r.tendered_minor) m.emplace_back("tendered_minor", money_value(*r.tendered_minor));
  if (r.line_ids) m.emplace_back("line_ids", string_list(*r.line_ids));
  return json::Value::object(std::move(m));
}

json::Value document(const ReasonRequest& r) { return json::Value::object({{"reason", json::Value(r.reason)}}); }

json::Value document(const DiscountRequest& r) {
  Object m;
  m.emplace_back("discount", discount_document(r.discount));
  if (r.reason) m.emplace_back("reason", json::Value(*r.reason));
  return json::Value::object(std::move(m));
}

json::Value document(const VoidLineRequest& r) { return json::Value::object({{"reason", document(r.reason)}}); }

json::Value document(const MergeRequest& r) {
  return json::Value::object({{"source_bill_id", json::Value(r.source_bill_id)}});
}

// The body sent by CloseBill and CloseBusinessDay, which carry no request of their own.
json::Value empty_object() { return json::Value(Object{}); }

}  // namespace

// Ids pass through path_segment so that each stays one path segment: a bill id "a/b" closes at
// "/pos/bills/a%2Fb/close". SetDiscount is the only PUT; every other command is a POST.
Route RemoteCommand::route() const {
  using C = RemoteCommand;
  return std::visit(
      Overloaded{
          [](const C::TransitionOrder& c) {
            return Route{Method::Post, fmt::format("/pos/orders/{}/transitions", path_segment(c.order_id))};
          },
          [](const C::OpenBill&) { return Route{Method::Post, "/pos/bills"}; },
          [](const C::CreateOrder&) { return Route{Method::Post, "/pos/orders"}; },
          [](const C::RecordPayment& c) {
            return Route{Method::Post, fmt::format("/pos/bills/{}/payments", path_segment(c.bill_id))};
          },
          [](const C::VoidPayment& c) {
            return Route{Method::Post, fmt::format("/pos/bills/{}/payments/{}/void", path_segment(c.bill_id),
                                                   path_segment(c.payment_id))};
          },
          [](const C::SetDiscount& c) {
            return Route{Method::Put, fmt::format("/pos/bills/{}/discount", path_segment(c.bill_id))};
          },
          [](const C::VoidLine& c) {
            return Route{Method::Post, fmt::format("/pos/bills/{}/lines/{}/void", path_segment(c.bill_id),
                                                   path_segment(c.line_id))};
          },
          [](const C::CloseBill& c) {
            return Route{Method::Post, fmt::format("/pos/bills/{}/close", path_segment(c.bill_id))};
          },
          [](const C::ReopenBill& c) {
            return Route{Method::Post, fmt::format("/pos/bills/{}/reopen", path_segment(c.bill_id))};
          },
          [](const C::MoveBill& c) {
            return Route{Method::Post, fmt::format("/pos/bills/{}/move", path_segment(c.bill_id))};
          },
          [](const C::MergeBills& c) {
            return Route{Method::Post, fmt::format("/pos/bills/{}/merge", path_segment(c.bill_id))};
          },
          [](const C::CloseBusinessDay& c) {
            // The date is turned into text by json::format_date and then percent-encoded like any
            // id.
            return Route{Method::Post,
                         fmt::format("/pos/business-days/{}/close", path_segment(json::format_date(c.date)))};
          },
      },
      value);
}

// Each alternative has its own case, so adding a command to the variant breaks this visit until
// its body is given here.
json::Value RemoteCommand::body() const {
  using C = RemoteCommand;
  return std::visit(Overloaded{
                        [](const C::TransitionOrder& c) { return document(c.request); },
                        [](const C::OpenBill& c) { return document(c.request); },
                        [](const C::CreateOrder& c) { return document(c.request); },
                        [](const C::RecordPayment& c) { return document(c.request); },
                        [](const C::VoidPayment& c) { return document(c.request); },
                        [](const C::SetDiscount& c) { return document(c.request); },
                        [](const C::VoidLine& c) { return document(c.request); },
                        [](const C::CloseBill&) { return empty_object(); },
                        [](const C::ReopenBill& c) { return document(c.request); },
                        [](const C::MoveBill& c) { return document(c.request); },
                        [](const C::MergeBills& c) { return document(c.request); },
                        [](const C::CloseBusinessDay&) { return empty_object(); },
                    },
                    value);
}

// TransitionOrder keys by order id, OpenBill and CreateOrder by table id, and CloseBusinessDay by
// "day:" plus the date. Every other command keys by bill id. The generic lambda is chosen only
// where no exact overload matches, so a new alternative without a bill_id member will not compile
// until it gets its own case.
std::string RemoteCommand::pending_key() const {
  using C = RemoteCommand;
  return std::visit(Overloaded{
                        [](const C::TransitionOrder& c) { return c.order_id; },
                        [](const C::OpenBill& c) { return c.request.table_id; },
                        [](const C::CreateOrder& c) { return c.request.table_id; },
                        [](const C::CloseBusinessDay& c) { return fmt::format("day:{}", json::format_date(c.date)); },
                        [](const auto& c) { return c.bill_id; },
                    },
                    value);
}

namespace {

// Takes the client and the request by value so the coroutine frame owns them: execute returns this
// awaitable without awaiting it, and the caller's ApiClient may be gone before it runs. A copied
// ApiClient shares the original's connection pool.
template <class T>
boost::asio::awaitable<Result<RemoteReply>> send_as(ApiClient self, Request request) {
  auto record = co_await self.send<T>(std::move(request));
  // Failures from send_text or from decoding pass through unchanged.
  if (!record) co_return record.error();
  co_return RemoteReply{std::move(*record)};
}

}  // namespace

boost::asio::awaitable<Result<RemoteReply>> ApiClient::execute(std::string_view device_token,
                                                               const RemoteCommand& command,
                                                               std::string_view idempotency_key) const {
  // Everything read from the arguments goes into the Request here, before the awaitable is handed
  // back.
  auto route = command.route();
  Request r = request(route.method, route.path, device_token, json::write_compact(command.body()));
  r.set_header("Idempotency-Key", idempotency_key);
  // reply_kind decides which record the 2xx body must read as; any other record fails as
  // ApiError::Decode. The Bill case breaks out of the switch, so the function ends in a return
  // whatever the kind.
  switch (reply_kind(command)) {
    case RemoteReply::Kind::Order: return send_as<Order>(*this, std::move(r));
    case RemoteReply::Kind::Day: return send_as<BusinessDay>(*this, std::move(r));
    case RemoteReply::Kind::Bill: break;
  }
  return send_as<BillDetail>(*this, std::move(r));
}

// TransitionOrder and CreateOrder reply with an Order, CloseBusinessDay with a BusinessDay, and
// every other command with a BillDetail.
RemoteReply::Kind reply_kind(const RemoteCommand& command) {
  using C = RemoteCommand;
  return std::visit(Overloaded{
                        [](const C::TransitionOrder&) { return RemoteReply::Kind::Order; },
                        [](const C::CreateOrder&) { return RemoteReply::Kind::Order; },
                        [](const C::CloseBusinessDay&) { return RemoteReply::Kind::Day; },
                        [](const auto&) { return RemoteReply::Kind::Bill; },
                    },
                    command.value);
}

}  // namespace pos_core::api
