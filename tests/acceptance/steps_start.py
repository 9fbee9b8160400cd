"""The start of the day: pairing, the kitchen printer set in the settings, and the first guest order
confirmed and accepted from the pending panel with its one kitchen ticket."""
import time

from till_driver import check


def pair(till, business):
    till.wait_for("Eşleştirme kodu", timeout=30)
    till.shot("pairing-code")
    till.wait_until(lambda: business.state().get("pairing"), "a pairing request")
    business.control("pairing/approve")
    till.wait_for("Gün sonu", timeout=30)
    till.shot("tables")


def settings_and_printer(till, business):
    till.press("Ayarlar")
    till.wait_for("Ayarlar kilidi")
    till.shot("settings-locked")
    till.type("1234")
    till.key("Return")
    till.wait_for("Ayarlar ekranı")
    till.press("Yazıcı Ağ (TCP 9100)")
    till.press("Yazıcı adresini değiştir")
    till.wait_for("Alan IP adresi ve port")
    till.key(*(["BackSpace"] * 30))
    till.type(f"127.0.0.1:{till.printer.port}")
    till.key("Return")
    till.wait_for("Ayarlar ekranı")
    till.press("Yazıcıyı kaydet")
    # The controller says so once it has stored the setting, which the test page uses.
    till.wait_for("Yazıcı ayarı kaydedildi.")
    before = len(till.printer.received())
    till.press("Test sayfası")
    jobs = till.wait_until(lambda: till.printer.received()[before:], "the test page printed")
    check(b"\x1b@" in jobs[0], "the test page does not start with the printer's reset")
    till.shot("settings-printer-saved")
    till.press("Ayarlar kapat")
    till.wait_for("Gün sonu")


def guest_order_through_the_panel(till, business):
    before = len(till.printer.received())
    answer = business.control("guest-orders", {"table_id": "t-s1", "items": [
        {"product_id": "p-adana", "quantity": 1, "modifier_ids": ["m-tam", "m-acili", "m-pilav"]},
        {"product_id": "p-ayran", "quantity": 2}]})
    order_id = answer["order_id"]

    def order():
        for bill in business.state()["bills"]:
            for o in bill.get("orders", []):
                if o["id"] == order_id:
                    return o
        return None

    number = till.wait_until(lambda: (order() or {}).get("number_label"), "the order's number")
    till.press(f"Onayla {number}", timeout=30)
    till.wait_until(lambda: (order() or {}).get("status") == "NEW", "the order confirmed")
    till.shot("guest-order-confirmed")
    till.press(f"Kabul et {number}", timeout=30, after_change=True)
    till.wait_until(lambda: (order() or {}).get("status") == "ACCEPTED", "the order accepted")
    tickets = till.wait_until(lambda: till.printer.received()[before:], "the kitchen ticket", 30)
    time.sleep(3)  # a second ticket for the same order would come within this
    tickets = till.printer.received()[before:]
    check(len(tickets) == 1, f"{len(tickets)} kitchen tickets for one accepted order")
    check(b"Masa 1" in tickets[0] or b"MASA 1" in tickets[0], "the ticket does not name the table")
    till.shot("guest-order-accepted")


STEPS = [pair, settings_and_printer, guest_order_through_the_panel]
