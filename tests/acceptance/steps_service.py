"""Guest calls and bill requests, the network dropping during service, and the day closed."""
import re
import time

from till_driver import StepFailed, check, money, printed

# ---- what the fake business holds ----


def _requests(business):
    return {r["id"]: r for r in business.state()["guest_requests"]}


def _order(business, order_id):
    for bill in business.state()["bills"]:
        for o in bill.get("orders", []):
            if o["id"] == order_id:
                return o
    return None


def _open_bill(business, table_id):
    for bill in business.state()["bills"]:
        if bill["status"] == "OPEN" and bill["table"]["id"] == table_id:
            return bill
    return None


def _bill(business, bill_id):
    for bill in business.state()["bills"]:
        if bill["id"] == bill_id:
            return bill
    return None


def _room_of(business, table_id):
    snapshot = business_snapshot(business)
    for t in snapshot["tables"]:
        if t["id"] == table_id:
            for r in snapshot["rooms"]:
                if r["id"] == t["room_id"]:
                    return r["name"], t["label"]
    raise StepFailed(f"no table {table_id} in the snapshot")


def business_snapshot(business):
    import json
    import urllib.request
    with urllib.request.urlopen(business.url + "/_control/snapshot", timeout=10) as answer:
        return json.loads(answer.read())


# ---- what the till shows ----


def _text(element):
    """A figure's value: the figure is found by its label and carries the value as its description."""
    try:
        return element[3].description or ""
    except Exception:
        return ""


def _shown(till, name, role=None, exact=True):
    return [e for e in till.find_all(name, exact) if role is None or e[1] == role]


def _panel_cards(till):
    """The pending panel's cards by name, over its whole list: what staff see of the floor."""
    kinds = ("Onay bekliyor ", "Hesap istiyor ", "Garson çağırıyor ", "Hazır ", "Yeni sipariş ", "Mutfakta ")
    return sorted(till.panel_rows(lambda n: n.startswith(kinds) and " Masa " in n))


def _tiles(till):
    return sorted(n for n in till.names() if re.fullmatch(r"Masa \S+ (Boş|Dolu|Onay bekliyor|Hazır|Hesap istendi|Kilitli)", n))


def _panel_to_top(till):
    """Scrolls the pending panel back to its top with the wheel, as a person would, for the shot."""
    till.wait_for("Bekleyen sayısı", exact=False)
    till.scroll_panel(-15)


def open_table(till, business, table_id):
    room, label = _room_of(business, table_id)
    till.press(f"Oda {room}")
    till.press(f"Masa {label} ", exact=False)
    till.wait_for("Adisyon ekranı")
    return label


def back_to_tables(till):
    till.press("Masalara dön")
    till.wait_for("Gün sonu")


def pay_and_close(till, business, table_id):
    """On the open bill screen of the table: the whole remaining amount in cash, then the close."""
    bill = _open_bill(business, table_id)
    check(bill is not None, f"table {table_id} has no open bill")
    if int(bill["remaining_minor"]) > 0:
        till.press("Öde")
        till.wait_for("Ödemeyi kaydet")
        till.press("Ödemeyi kaydet")
        till.wait_until(lambda: int((_bill(business, bill["id"]) or {}).get("remaining_minor", -1)) == 0,
                        f"the payment of table {table_id} recorded")
    # The close button says what stands in the way until the till has the paid bill.
    till.wait_for("Kalan 0,00 ₺")
    till.press("Adisyonu kapat", after_change=True)
    till.wait_until(lambda: (_bill(business, bill["id"]) or {}).get("status") == "CLOSED",
                    f"the bill of table {table_id} closed")
    till.wait_for("Yeniden aç")


def _confirm_and_accept(till, business, order_id):
    number = till.wait_until(lambda: (_order(business, order_id) or {}).get("number_label"), "the order's number")
    if _order(business, order_id)["status"] == "PENDING_CONFIRMATION":
        till.press(f"Onayla {number}", timeout=30)
        till.wait_until(lambda: _order(business, order_id)["status"] == "NEW", f"order {number} confirmed")
    till.press(f"Kabul et {number}", timeout=30, after_change=True)
    till.wait_until(lambda: _order(business, order_id)["status"] == "ACCEPTED", f"order {number} accepted")


# ---- the steps ----


def double_tap_on_the_pending_panel(till, business):
    """Masa B3's guests order what B2's did, so their two cards awaiting confirmation stand one
    above the other, alike. A double tap on B2's "Onayla": B2's order moves on to its next
    section at once and B3's card slides under the finger, yet the business holds one
    confirmation, and B3's order still waits for its own."""
    first = next((o for b in business.state()["bills"] if b["status"] == "OPEN" and b["table"]["id"] == "t-b2"
                  for o in b.get("orders", []) if o["status"] == "PENDING_CONFIRMATION"), None)
    check(first is not None, "Masa B2 should have an order awaiting confirmation")
    check(_open_bill(business, "t-b3") is None, "Masa B3 should be free")
    items = []
    for item in first["items"]:
        line = {"product_id": item["product_id"], "quantity": item["quantity"]}
        if item["modifiers"]:
            line["modifier_ids"] = [m["id"] for m in item["modifiers"]]
        items.append(line)
    second = business.control("guest-orders", {"table_id": "t-b3", "items": items})["order_id"]
    number = first["number_label"]
    next_number = till.wait_until(lambda: (_order(business, second) or {}).get("number_label"), "B3's order")
    check(_order(business, second)["status"] == "PENDING_CONFIRMATION", "B3's order does not wait for its confirmation")
    till.wait_for(f"Onayla {next_number}", timeout=30)
    _panel_to_top(till)
    till.shot("two-alike-cards-awaiting")

    def transitions():
        return [c for c in business.state()["commands"] if "/orders/" in c["path"]]

    before = len(transitions())
    till.double_tap(f"Onayla {number}")
    till.wait_until(lambda: _order(business, first["id"])["status"] == "NEW", f"order {number} confirmed")
    time.sleep(1.5)  # a second confirmation from the same tap would have come by now
    sent = transitions()[before:]
    check(len(sent) == 1, f"one double tap sent {len(sent)} transitions: {sent}")
    check(first["id"] in sent[0]["path"], f"the double tap moved another order: {sent}")
    check(_order(business, second)["status"] == "PENDING_CONFIRMATION",
          f"the double tap on {number} confirmed B3's {next_number} too")
    till.wait_for(f"Onayla {next_number}")
    _panel_to_top(till)
    till.shot("double-tap-next-card")
    # B2's order goes on to the kitchen; B3's waits with the others until the day is cleared.
    till.press(f"Kabul et {number}", timeout=30, after_change=True)
    till.wait_until(lambda: _order(business, first["id"])["status"] == "ACCEPTED", f"order {number} accepted")


def guest_calls_and_bill_requests(till, business):
    # A guest at a free table calls a waiter; the guests at table 3 ask for the bill.
    check(_open_bill(business, "t-s6") is None, "table 6 should be free at the start of service")
    check(_open_bill(business, "t-s3") is not None, "table 3 should have its open bill")
    call = business.control("waiter-calls", {"table_id": "t-s6"})["request_id"]
    ask = business.control("bill-requests", {"table_id": "t-s3"})["request_id"]
    till.wait_for("Garson çağırıyor Masa 6")
    till.wait_for("Hesap istiyor Masa 3")
    # A bill request ranks before a waiter call, both before the orders that are ready.
    cards = till.panel_rows(lambda n: n.startswith(("Hesap istiyor ", "Garson çağırıyor ")))
    check(cards.index("Hesap istiyor Masa 3") < cards.index("Garson çağırıyor Masa 6"),
          f"the bill request is not above the waiter call: {cards}")
    _panel_to_top(till)
    till.shot("guest-calls-in-the-panel")

    # The waiter goes to table 6 and opens it for the guests: the call is answered.
    open_table(till, business, "t-s6")
    till.press("Masayı aç")
    till.wait_until(lambda: _open_bill(business, "t-s6"), "table 6 opened")
    till.wait_until(lambda: call not in _requests(business), "the waiter call answered")
    back_to_tables(till)
    till.wait_gone("Garson çağırıyor Masa 6")
    check("Hesap istiyor Masa 3" in till.panel_rows(), "the bill request went with the waiter call")
    check(ask in _requests(business), "the bill request was answered without the bill")

    # Table 3 pays and its bill is closed: the bill request is answered.
    open_table(till, business, "t-s3")
    pay_and_close(till, business, "t-s3")
    till.wait_until(lambda: ask not in _requests(business), "the bill request answered")
    back_to_tables(till)
    till.wait_gone("Hesap istiyor Masa 3")
    _panel_to_top(till)
    till.shot("guest-calls-answered")


def network_drop_during_service(till, business):
    # Another round for table 1 arrives; staff accept it just as the link hangs, then drops.
    room, label = _room_of(business, "t-s1")
    till.press(f"Oda {room}")
    order_id = business.control("guest-orders", {"table_id": "t-s1", "items": [
        {"product_id": "p-ayran", "quantity": 1}]})["order_id"]
    number = till.wait_until(lambda: (_order(business, order_id) or {}).get("number_label"), "the order's number")
    if _order(business, order_id)["status"] == "PENDING_CONFIRMATION":
        till.press(f"Onayla {number}", timeout=30)
    till.wait_for(f"Kabul et {number}", timeout=30)
    cards_before = _panel_cards(till)
    tiles_before = _tiles(till)
    tickets_before = len(till.printer.received())
    commands_before = len(business.state()["commands"])

    version = _order(business, order_id)["version"]
    business.control("stall")
    till.press(f"Kabul et {number}", after_change=True)
    # While the acceptance is in flight the card shows "Gönderiliyor…" in place of its button.
    till.wait_gone(f"Kabul et {number}", timeout=10)
    till.shot("accept-in-flight")
    dropped_at = time.monotonic()
    business.control("offline")
    till.wait_for("Bağlantı yok ekranı", timeout=20)
    check(_order(business, order_id)["status"] == "NEW", "the order changed while the link was down")
    till.shot("offline")
    time.sleep(max(0.0, 20 - (time.monotonic() - dropped_at)))  # the drop lasts 20 s
    business.control("unstall")
    business.control("online")
    # Back by itself: no "Şimdi dene" pressed.
    till.wait_gone("Bağlantı yok ekranı", timeout=45)

    till.wait_until(lambda: _order(business, order_id)["status"] == "ACCEPTED", "the parked acceptance applied")
    sent = [c for c in business.state()["commands"][commands_before:] if order_id in c["path"]]
    check(len(sent) == 1, f"the acceptance reached the business {len(sent)} times: {sent}")
    check(sent[0]["status"] == 200, f"the acceptance was answered {sent[0]['status']}")
    keys = [c["idempotency_key"] for c in business.state()["commands"]]
    check(keys.count(sent[0]["idempotency_key"]) == 1, "the acceptance's key was applied twice")
    check(_order(business, order_id)["version"] == version + 1, "the order changed more than once")
    till.wait_until(lambda: till.printer.received()[tickets_before:], "the kitchen ticket after the drop", 30)
    time.sleep(3)  # a second ticket for the same order would come within this
    tickets = till.printer.received()[tickets_before:]
    check(len(tickets) == 1, f"{len(tickets)} kitchen tickets for one accepted order")
    check(number.encode() in tickets[0], "the ticket does not carry the order's number")

    # Nothing lost: the floor as before, the accepted order now with the kitchen.
    till.wait_for(f"Hazırlanıyor {number}")
    after = _panel_cards(till)
    moved = list(cards_before)
    moved.remove(f"Yeni sipariş Masa {label}")
    moved.append(f"Mutfakta Masa {label}")
    check(sorted(moved) == after, f"the panel changed across the drop: {cards_before} -> {after}")
    check(_tiles(till) == tiles_before, f"the tables changed across the drop: {tiles_before} -> {_tiles(till)}")
    _panel_to_top(till)
    till.shot("back-online")


# ---- the close of the day ----

def _figure(till, label):
    found = _shown(till, label)
    check(found, f"no figure '{label}' on the day-close screen")
    return _text(found[0])


def clear_what_blocks_the_day(till, business):
    # The demo's day cannot close yet: open bills and a guest order waiting for its confirmation.
    till.press("Gün sonu")
    till.wait_for("Gün sonu ekranı")
    till.wait_until(lambda: [e for e in _shown(till, "Günü kapat") if e[1] == "label"], "the blocked close")
    check(not [e for e in _shown(till, "Günü kapat") if e[1] == "push button"], "the day could close with open bills")
    till.shot("day-close-blocked")
    till.press("Gün sonu kapat")
    till.wait_for("Gün sonu")
    # Guest orders still waiting: confirmed and accepted from the panel.
    for bill in business.state()["bills"]:
        for o in bill.get("orders", []):
            if bill["status"] == "OPEN" and o["status"] == "PENDING_CONFIRMATION":
                _confirm_and_accept(till, business, o["id"])
    # Every table still open pays and is closed.
    for bill in business.state()["bills"]:
        if bill["status"] == "OPEN":
            open_table(till, business, bill["table"]["id"])
            pay_and_close(till, business, bill["table"]["id"])
            back_to_tables(till)
    check(not [b for b in business.state()["bills"] if b["status"] == "OPEN"], "a bill is still open")
    till.shot("all-tables-settled")


def close_the_day(till, business):
    day = business.state()["business_day"]
    shown_date = ".".join(reversed(day.split("-")))
    till.press("Gün sonu")
    till.wait_for("Gün sonu ekranı")
    till.wait_for("Durum Açık")
    # The close is a button once nothing blocks it (a grey text with the same name otherwise).
    till.wait_until(lambda: [e for e in _shown(till, "Günü kapat") if e[1] == "push button"],
                    "the close button")
    figures = {label: _figure(till, label) for label in ("Ciro", "İndirim", "İkram", "Tahsilat", "Bahşiş")}
    till.shot("day-close")
    till.press("Günü kapat")
    till.wait_for("Günü kapatmayı onayla")
    till.shot("day-close-confirm")
    till.press("Günü kapatmayı onayla")
    closed = till.wait_until(lambda: [d for d in business.state()["closed_days"] if d["date"] == day],
                             "the business day closed")[0]
    check(closed["status"] == "CLOSED", f"the day is {closed['status']}")
    till.wait_for("Durum Kapalı", timeout=30)
    # The close area holds only the closed day's text now, no button and no grey pill.
    till.wait_gone("Günü kapat")
    s = closed["summary"]
    for label, key in (("Ciro", "revenue_minor"), ("Tahsilat", "collected_minor"), ("Bahşiş", "tips_minor")):
        check(_figure(till, label) == money(s[key]),
              f"'{label}' shows {_figure(till, label)}, the day closed with {money(s[key])}")
    check(figures["Ciro"] == money(s["revenue_minor"]), "the revenue changed between the screen and the close")
    till.shot("day-closed")

    before = len(till.printer.received())
    till.press("Gün sonu yazdır")
    ticket = till.wait_until(lambda: till.printer.received()[before:], "the day summary printed", 30)[0]
    check(ticket.startswith(b"\x1b@"), "the summary does not start with the printer's reset")
    for needle in (printed("Kıyı Ocakbaşı"), printed("Gün sonu özeti")):
        check(needle in ticket, f"the summary lacks {needle!r}")
    check(re.search(re.escape(printed("İş günü")) + rb" +" + re.escape(printed(shown_date)) + rb"\n", ticket),
          "the summary is not dated with the closed day")
    with open(f"{till.shots_dir}/day-summary.bin", "wb") as f:  # for a person to read
        f.write(ticket)
    check(re.search(rb"Durum +" + re.escape(printed("Kapalı")), ticket), "the summary does not say the day is closed")
    for label in ("Ciro", "Tahsilat", "Bahşiş"):
        check(re.search(re.escape(printed(label)) + rb" +" + re.escape(printed(_figure(till, label))) + rb"\n", ticket),
              f"the summary's '{label}' is not {_figure(till, label)} as on the screen")
    check(re.search(rb"\n" + re.escape(printed("Açık adisyon")) + rb" +0\n", ticket),
          "the summary counts open bills")
    till.shot("day-summary-printed")
    till.press("Gün sonu kapat")
    till.wait_for("Gün sonu")


STEPS = [double_tap_on_the_pending_panel, guest_calls_and_bill_requests, network_drop_during_service,
         clear_what_blocks_the_day, close_the_day]
