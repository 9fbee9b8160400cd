"""A table's bill worked through: an order taken with modifiers and a note, a discount, a void,
an equal split with a tip and cash change, and the bill closed; then a double tap on another
table's equal split that pays one share only, one on its information ticket that prints one, and
one on a bill's last share that leaves the bill open."""
import contextlib
import subprocess
import time

from till_driver import check, money, printed

TABLE_ID = "t-s2"
TABLE = "2"
# The table whose bill the double tap is tried on.
DOUBLE_TAP_TABLE_ID = "t-s5"
DOUBLE_TAP_TABLE = "5"
# The table whose last share is paid with a double tap: free again once this part closed its bill.
LAST_SHARE_TABLE_ID = TABLE_ID
LAST_SHARE_TABLE = TABLE

# What the order is made of, as staff press it, and the demo menu's prices (kuruş).
ADANA_MODIFIERS = ["Tam", "Acılı", "Pilav"]  # one of each group, all without a surcharge
ADANA_NOTE = "az pişmiş"
ORDER_NOTE = "Acele"
PRICES = {"Adana kebap": 32000, "Ayran": 4000, "Türk kahvesi": 6500, "Çay": 2500}
ORDERED = {"Adana kebap": 1, "Ayran": 2, "Türk kahvesi": 1, "Çay": 1}
VOIDED = "Çay"
DISCOUNT_BP = 1500
DISCOUNT_REASON = "Kampanya"
PERSONS = 2
# Per share: the tip typed and the cash handed over, in kuruş; the first cash amount is typed on
# the keyboard, the second taken from the quick cash chips.
PAYMENTS = [{"tip": 1000, "tendered": 25000}, {"tip": 0, "tendered": 20000}]

# What one step leaves for the next: ids found on the way, the printer's job count before.
day = {}


# ---- reading the till and the fake business ----

def shown(till, name):
    return bool(till.find_all(name))


def named(till, prefix):
    return [n for n in till.names() if n.startswith(prefix)]


def the_bill(business):
    """The bill of the table this part works, found by its id once it is known."""
    bills = business.state()["bills"]
    if "bill_id" in day:
        return next((b for b in bills if b["id"] == day["bill_id"]), None)
    return next((b for b in bills if b["table"]["id"] == TABLE_ID and b["status"] == "OPEN"), None)


def items_of(bill):
    return [item for order in bill["orders"] for item in order["items"]]


def item_named(bill, name):
    found = [i for i in items_of(bill) if i["name_tr"] == name]
    check(len(found) == 1, f"{len(found)} lines of {name} on the bill")
    return found[0]


def tickets_of_this_table(till):
    return [j for j in till.printer.received()[day["jobs_before"]:] if printed(f"Masa {TABLE}", j) in j]


def check_one_ticket(till):
    tickets = tickets_of_this_table(till)
    check(len(tickets) == 1, f"{len(tickets)} kitchen tickets for the one order of Masa {TABLE}")


def commands_since(business):
    """The commands the fake business took since this part began: (method, path, status, replays)."""
    return [(c["method"], c["path"].removeprefix("/api/v1"), c["status"], c["replays"])
            for c in business.state()["commands"][day["commands_before"]:]]


def wait_row(till, name, what):
    """A total row ("Toplam 123,45 ₺"): the screen catches up with the bill after each answer."""
    till.wait_until(lambda: shown(till, name), f"{what} ({name})")


@contextlib.contextmanager
def turkish_keyboard():
    """The Turkish layout while staff type notes: its letters are then on keys of their own, so
    xdotool types them without rebinding a spare key for each one, which the till may read only
    after the binding is gone. Kept until the typing has surely been read, then the layout of
    before is back."""
    query = subprocess.run(["setxkbmap", "-query"], capture_output=True, text=True, check=True).stdout
    layout = next((line.split()[1] for line in query.splitlines() if line.startswith("layout:")), "us")
    subprocess.run(["setxkbmap", "tr"], check=True)
    try:
        yield
    finally:
        subprocess.run(["setxkbmap", layout], check=True)


# ---- the steps ----

def order_with_modifiers_and_note(till, business):
    day["jobs_before"] = len(till.printer.received())
    day["commands_before"] = len(business.state()["commands"])
    till.wait_for("Gün sonu")
    till.press(f"Masa {TABLE} Boş")
    till.wait_for("Adisyon ekranı")
    till.wait_for("Masayı aç")  # no bill yet: the empty table
    check(the_bill(business) is None, f"Masa {TABLE} already has an open bill")
    till.shot("bill-empty-table")
    till.press("Sipariş ekle")
    till.wait_for("Siparişi gönder")

    till.press("Kategori Izgaralar")
    till.press("Ürün Adana kebap")
    till.wait_for("Sepete ekle")
    for option in ADANA_MODIFIERS:
        till.press(f"Seçenek {option}")
    till.shot("order-entry-modifiers")
    till.press("Sepete ekle")
    till.wait_gone("Sepete ekle")
    # The layout stays until the order has arrived: every key typed before has been read.
    with turkish_keyboard():
        till.press("Not Adana kebap")
        till.wait_for("Not alanı")
        till.type(ADANA_NOTE)
        till.key("Return")  # saves the note and closes the editor
        till.wait_gone("Not alanı")

        till.press("Kategori İçecekler")
        till.press("Ürün Ayran")
        till.press("Artır Ayran")
        till.press("Ürün Türk kahvesi")
        till.press("Seçenek Orta")
        till.press("Sepete ekle")
        till.wait_gone("Sepete ekle")
        till.press("Ürün Çay")
        till.press("Sipariş notu")
        till.wait_for("Not alanı")
        till.type(ORDER_NOTE + " ")  # the trailing blank is trimmed
        till.press("Notu kaydet")
        till.wait_gone("Not alanı")
        total = sum(PRICES[n] * q for n, q in ORDERED.items())
        till.shot("order-entry-basket")
        till.press("Siparişi gönder")

        bill = till.wait_until(lambda: the_bill(business), f"a bill on Masa {TABLE}", 30)
    day["bill_id"] = bill["id"]
    check(len(bill["orders"]) == 1, f"{len(bill['orders'])} orders on the new bill")
    order = bill["orders"][0]
    check(order["source"] == "STAFF", f"the order came as {order['source']}")
    check(order["note"] == ORDER_NOTE, f"the order's note is {order['note']!r}")
    lines = {i["name_tr"]: i for i in order["items"]}
    check(sorted(lines) == sorted(ORDERED), f"the order holds {sorted(lines)}")
    for name, quantity in ORDERED.items():
        check(lines[name]["quantity"] == quantity, f"{name}: quantity {lines[name]['quantity']}")
    adana = lines["Adana kebap"]
    check([m["name"] for m in adana["modifiers"]] == ADANA_MODIFIERS,
          f"Adana kebap's modifiers are {[m['name'] for m in adana['modifiers']]}")
    check(adana["note"] == ADANA_NOTE, f"Adana kebap's note is {adana['note']!r}")
    check([m["name"] for m in lines["Türk kahvesi"]["modifiers"]] == ["Orta"], "the coffee's sugar")
    for name in ("Ayran", "Çay"):
        check(not lines[name]["modifiers"] and not lines[name]["note"], f"{name} has modifiers or a note")
    check(bill["subtotal_minor"] == str(total), f"the bill's subtotal is {bill['subtotal_minor']}")

    # Back on the bill, which lists the order.
    till.wait_for("Adisyonu kapat", 30)
    till.wait_for("Kalem Adana kebap", 30)
    wait_row(till, f"Toplam {money(total)}", "the bill's total")
    till.wait_for("Adisyon durumu Açık")

    ticket = till.wait_until(lambda: tickets_of_this_table(till), "the order's kitchen ticket", 30)[0]
    for text in ("1 x Adana kebap", "+ " + ", ".join(ADANA_MODIFIERS), "NOT: " + ADANA_NOTE, "2 x Ayran",
                 "1 x Türk kahvesi", "+ Orta", "1 x Çay", "NOT: " + ORDER_NOTE):
        check(printed(text, ticket) in ticket, f"the kitchen ticket lacks {text!r}")
    till.shot("bill-with-order")


def discount_and_void(till, business):
    total = sum(PRICES[n] * q for n, q in ORDERED.items())
    percent = DISCOUNT_BP // 100
    till.press("İndirim")
    till.wait_for("İndirimi uygula")
    till.press(f"İndirim %{percent}")
    till.press(f"Gerekçe {DISCOUNT_REASON}")
    till.shot("bill-discount-dialog")
    till.press("İndirimi uygula")
    till.wait_until(lambda: the_bill(business)["discount"], "the discount on the bill", 30)
    bill = the_bill(business)
    check(bill["discount"]["discount"] == {"type": "PERCENT", "basis_points": DISCOUNT_BP},
          f"the bill's discount is {bill['discount']['discount']}")
    check(bill["discount"]["reason"] == DISCOUNT_REASON, f"the discount's reason is {bill['discount']['reason']!r}")
    discount = (total * DISCOUNT_BP + 5000) // 10000
    check(bill["discount_minor"] == str(discount), f"the discount is {bill['discount_minor']}, not {discount}")
    till.wait_for("Adisyonu kapat", 30)  # the dialog closed
    wait_row(till, f"İndirim (%{percent}) {money(-discount)}", "the discount row")
    wait_row(till, f"Toplam {money(total - discount)}", "the discounted total")
    till.shot("bill-discounted")

    till.press(f"Kalem {VOIDED}")
    till.wait_for("Kalem Yanlış sipariş")
    till.shot("bill-line-dialog")
    till.press("Kalem Yanlış sipariş")
    till.wait_until(lambda: item_named(the_bill(business), VOIDED)["voided"], f"{VOIDED} voided", 30)
    bill = the_bill(business)
    for name in ORDERED:
        check(item_named(bill, name)["voided"] == (name == VOIDED), f"{name}'s voided flag")
    subtotal = total - PRICES[VOIDED] * ORDERED[VOIDED]
    discount = (subtotal * DISCOUNT_BP + 5000) // 10000  # the percentage follows the smaller bill
    check(bill["subtotal_minor"] == str(subtotal), f"the subtotal after the void is {bill['subtotal_minor']}")
    check(bill["discount_minor"] == str(discount), f"the discount after the void is {bill['discount_minor']}")
    check(bill["total_minor"] == str(subtotal - discount), f"the total after the void is {bill['total_minor']}")
    till.wait_for("Adisyonu kapat", 30)
    till.wait_for(f"Kalem {VOIDED}")  # a voided line stays on its card
    # ... and opens nothing: the next line's press still finds the bill, and its dialog closes
    # with Escape, sending nothing (the commands are counted at the close).
    till.press(f"Kalem {VOIDED}")
    till.press("Kalem Ayran")
    till.wait_for("Kalem Müşteri vazgeçti")
    till.key("Escape")
    till.wait_for("Adisyonu kapat")
    wait_row(till, f"Ara toplam {money(subtotal)}", "the subtotal without the voided line")
    wait_row(till, f"İndirim (%{percent}) {money(-discount)}", "the discount of the smaller bill")
    wait_row(till, f"Kalan {money(subtotal - discount)}", "what is left to pay")
    day["total"] = subtotal - discount
    check_one_ticket(till)
    till.shot("bill-voided-line")


def pay_equally_and_close(till, business):
    total = day["total"]
    till.press("Öde")
    till.wait_for(f"Kalan {money(total)}")
    till.press("Bölme Eşit böl")
    till.wait_for(f"Kişi sayısı {PERSONS}")
    shares = [total // PERSONS + (1 if i < total % PERSONS else 0) for i in range(PERSONS)]
    for i, share in enumerate(shares):
        till.wait_for(f"Pay {i + 1} {money(share)}")
    till.press("Bahşiş")  # stays on for every share; its amount is typed afresh after each
    for i, (share, paid) in enumerate(zip(shares, PAYMENTS)):
        till.wait_for("Ödemeyi kaydet", 30)
        till.wait_for(f"Ödenecek tutar {money(share)}")
        if paid["tip"]:
            till.press("Alan Bahşiş")
            for key in f"{paid['tip'] // 100}":  # the on-screen keypad
                till.press(f"Tuş {key}")
        if i == 0:
            till.press("Alan Alınan (nakit)")
            till.type(f"{paid['tendered'] // 100}")
        else:
            till.press(f"Hızlı {money(paid['tendered'])}")
        change = paid["tendered"] - share - paid["tip"]
        till.wait_for(f"Para üstü {money(change)}")
        till.shot(f"payment-share-{i + 1}")
        till.press("Ödemeyi kaydet")
        till.wait_until(lambda: len(the_bill(business)["payments"]) == i + 1, f"payment {i + 1} recorded", 30)
        if i + 1 < len(shares):
            # A part paid: the panel stays, on what is left and the next share.
            till.wait_for(f"Kalan {money(total - sum(shares[:i + 1]))}", 30)
            till.wait_for(f"Ödenecek tutar {money(shares[i + 1])}")

    bill = the_bill(business)
    for i, (payment, share, paid) in enumerate(zip(bill["payments"], shares, PAYMENTS)):
        got = {k: payment[k] for k in ("method", "amount_minor", "tip_minor", "tendered_minor", "change_minor", "status")}
        want = {"method": "CASH", "amount_minor": str(share), "tip_minor": str(paid["tip"]),
                "tendered_minor": str(paid["tendered"]),
                "change_minor": str(paid["tendered"] - share - paid["tip"]), "status": "RECORDED"}
        check(got == want, f"payment {i + 1} is {got}, not {want}")
    check(bill["remaining_minor"] == "0", f"{bill['remaining_minor']} left after every share")
    tips = sum(p["tip"] for p in PAYMENTS)
    check(bill["tip_minor"] == str(tips), f"the bill's tip is {bill['tip_minor']}")

    # Nothing left: the panel gives way to the bill, which can be closed.
    till.wait_for("Adisyonu kapat", 30)
    wait_row(till, "Kalan 0,00 ₺", "nothing left")
    wait_row(till, f"Ödenen {money(total)}", "the paid row")
    wait_row(till, f"Bahşiş {money(tips)}", "the tip row")
    till.wait_until(lambda: len(named(till, "Ödemeyi iptal et")) == PERSONS, "a payment row per share")
    till.shot("bill-paid")
    till.press("Adisyonu kapat")
    till.wait_until(lambda: the_bill(business)["status"] == "CLOSED", "the bill closed", 30)
    bill = the_bill(business)
    check(bill["total_minor"] == str(total), f"the closed bill's total is {bill['total_minor']}, not {total}")
    check(bill["paid_minor"] == str(total), f"the closed bill's paid amount is {bill['paid_minor']}")
    check(bill["closed_at"], "the closed bill has no closing time")
    till.wait_for("Adisyon durumu Kapalı", 30)
    till.wait_for("Yeniden aç")
    check_one_ticket(till)
    # Each press sent its command once, and each was taken at the first try.
    bill_path = f"/pos/bills/{bill['id']}"
    line = item_named(bill, VOIDED)["id"]
    want = [("POST", "/pos/orders"), ("PUT", f"{bill_path}/discount"), ("POST", f"{bill_path}/lines/{line}/void")]
    want += [("POST", f"{bill_path}/payments")] * PERSONS + [("POST", f"{bill_path}/close")]
    sent = commands_since(business)
    check([(m, p) for m, p, _, _ in sent] == want, f"the commands taken were {sent}")
    check(all(200 <= st < 300 and replays == 0 for _, _, st, replays in sent), f"the commands taken were {sent}")
    till.shot("bill-closed")

    # Back to the floor: the table is free again.
    till.press("Masalara dön")
    till.wait_for(f"Masa {TABLE} Boş", 30)
    till.shot("tables-after-bill")


def double_tap_pays_one_share(till, business):
    """An ordinary double tap (two presses 150 ms apart) on "Ödemeyi kaydet" in an equal split:
    the answer comes in a few milliseconds and the next share appears under the same button,
    yet the business holds one payment, not two."""
    bill = next(b for b in business.state()["bills"] if b["table"]["id"] == DOUBLE_TAP_TABLE_ID and b["status"] == "OPEN")
    total = int(bill["remaining_minor"])
    before = len(bill["payments"])
    till.press(f"Masa {DOUBLE_TAP_TABLE} ", exact=False)
    till.wait_for("Adisyon ekranı")
    till.press("Öde")
    till.wait_for(f"Kalan {money(total)}")
    till.press("Yöntem Kart")
    till.press("Bölme Eşit böl")
    till.wait_for("Kişi sayısı 2")
    first, second = total - total // 2, total // 2
    till.wait_for(f"Ödenecek tutar {money(first)}")
    till.double_tap("Ödemeyi kaydet")

    def payments():
        return len(next(b for b in business.state()["bills"] if b["id"] == bill["id"])["payments"])

    till.wait_until(lambda: payments() > before, "the first share recorded", 30)
    time.sleep(1.5)  # a second payment from the same tap would have come by now
    check(payments() == before + 1, f"one double tap recorded {payments() - before} payments")
    till.wait_for(f"Kalan {money(total - first)}", 30)
    till.wait_for(f"Ödenecek tutar {money(second)}")
    till.shot("double-tap-one-share")
    till.press("Ödemeden vazgeç")
    till.press("Masalara dön")
    till.wait_for("Gün sonu")


def double_tap_prints_one_information_ticket(till, business):
    """A double tap on "Bilgi fişi yazdır", a button that stays where it is: the printer gets one
    information ticket of the bill, not two."""
    till.press(f"Masa {DOUBLE_TAP_TABLE} ", exact=False)
    till.wait_for("Adisyon ekranı")
    before = len(till.printer.received())
    till.double_tap("Bilgi fişi yazdır")

    def tickets():
        return [j for j in till.printer.received()[before:] if printed(f"Masa {DOUBLE_TAP_TABLE}", j) in j]

    till.wait_until(lambda: tickets(), "the information ticket printed", 30)
    time.sleep(1.5)  # a second ticket from the same tap would have come by now
    check(len(tickets()) == 1, f"one double tap printed {len(tickets())} information tickets")
    till.shot("double-tap-one-ticket")
    till.press("Masalara dön")
    till.wait_for("Gün sonu")


def double_tap_on_the_last_share(till, business):
    """Two ayran ordered by the guests of Masa 2, confirmed, not yet accepted by the kitchen; the
    whole bill paid by card with a double tap on "Ödemeyi kaydet". The payment leaves nothing, the
    panel gives way to the bill and its close button comes under the finger: the business holds
    the one payment, and the bill stays open with its order NEW (a closing would deliver it)."""
    def bills_of_the_table():
        return [b for b in business.state()["bills"] if b["table"]["id"] == LAST_SHARE_TABLE_ID and b["status"] == "OPEN"]

    check(not bills_of_the_table(), f"Masa {LAST_SHARE_TABLE} should be free")
    order_id = business.control("guest-orders", {"table_id": LAST_SHARE_TABLE_ID, "items": [
        {"product_id": "p-ayran", "quantity": 2}]})["order_id"]

    def order():
        return next((o for b in business.state()["bills"] for o in b.get("orders", []) if o["id"] == order_id), None)

    number = till.wait_until(lambda: (order() or {}).get("number_label"), "the guests' order")
    if order()["status"] == "PENDING_CONFIRMATION":
        till.press(f"Onayla {number}", timeout=30)
        till.wait_until(lambda: order()["status"] == "NEW", f"order {number} confirmed")
    bill = till.wait_until(lambda: (bills_of_the_table() or [None])[0], f"the bill of Masa {LAST_SHARE_TABLE}")
    total = int(bill["remaining_minor"])
    check(total == 2 * PRICES["Ayran"], f"Masa {LAST_SHARE_TABLE}'s bill is {money(total)}")

    till.press(f"Masa {LAST_SHARE_TABLE} ", exact=False)
    till.wait_for("Adisyon ekranı")
    wait_row(till, f"Toplam {money(total)}", "the bill's total")
    till.press("Öde")
    till.wait_for("Ödemeyi kaydet")
    till.press("Yöntem Kart")
    till.press("Bölme Tamamı")
    till.wait_for(f"Ödenecek tutar {money(total)}")
    till.double_tap("Ödemeyi kaydet")

    def the_bill_now():
        return next(b for b in business.state()["bills"] if b["id"] == bill["id"])

    till.wait_until(lambda: the_bill_now()["payments"], "the payment recorded", 30)
    wait_row(till, "Kalan 0,00 ₺", "the bill back with nothing left")
    time.sleep(1.5)  # a close from the same tap would have come by now
    paid = the_bill_now()
    check(len(paid["payments"]) == 1, f"one double tap recorded {len(paid['payments'])} payments")
    check(paid["remaining_minor"] == "0", f"{paid['remaining_minor']} left after the whole bill was paid")
    check(paid["status"] == "OPEN", f"the second press of the tap closed the bill ({paid['status']})")
    check(order()["status"] == "NEW", f"the order the kitchen never accepted is {order()['status']}")
    till.wait_for("Adisyonu kapat")
    till.shot("double-tap-last-share")
    till.press("Masalara dön")
    till.wait_for("Gün sonu")


STEPS = [order_with_modifiers_and_note, discount_and_void, pay_equally_and_close, double_tap_pays_one_share,
         double_tap_prints_one_information_ticket, double_tap_on_the_last_share]
