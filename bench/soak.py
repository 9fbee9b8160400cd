#!/usr/bin/env python3
"""A day at the counter, shortened: the till against the fake business's demo, with a stream of
changes of a business that keeps its size: guest orders arrive and are moved along to delivery
(through the cloud API with the till's own token, as another device of the business would),
waiters are called and bills asked for and answered, the stream is told to resync, and now and
then every connection drops. Each change is followed by a resync, so the till fetches the
snapshot at once; the next change waits for that fetch.

Prints the till's resident memory after 200 and after 2 000 snapshot changes and their ratio
(target: within 10 %), with the figure every 200 changes on the way.

    bench/soak.py BUILD_DIR [CHANGES]     # run by bench/soak.sh, which gives it a display
"""
import json
import os
import random
import re
import sys
import tempfile
import time
import urllib.request
import uuid

import fake_business
from fake_business import Till, memory_mb

SNAPSHOT_FETCH = re.compile(r"^QUERY /api/v1/pos/snapshot 200$", re.M)
ACTIVE_CARDS = 30      # orders kept in the pending panel, from awaiting confirmation to ready
OPEN_REQUESTS = 8      # waiter calls and bill requests kept open
DROP_EVERY = 250       # changes between two drops of every connection
NEXT = {"PENDING_CONFIRMATION": "NEW", "NEW": "ACCEPTED", "ACCEPTED": "PREPARING", "PREPARING": "READY",
        "READY": "DELIVERED"}


class Business(fake_business.Business):
    def __init__(self, build, log_path, who):
        super().__init__(build, log_path, who)
        self.token = None
        self._read_at = 0
        self._fetches = 0

    def snapshot(self):
        with urllib.request.urlopen(self.url + "/_control/snapshot", timeout=10) as answer:
            return json.loads(answer.read())

    def transition(self, order, to):
        body = json.dumps({"to": to, "version": order["version"]}, separators=(",", ":")).encode()
        request = urllib.request.Request(
            f"{self.url}/api/v1/pos/orders/{order['id']}/transitions", data=body, method="POST",
            headers={"Content-Type": "application/json", "Authorization": "Bearer " + self.token,
                     "Idempotency-Key": str(uuid.uuid4())})
        try:
            with urllib.request.urlopen(request, timeout=10):
                pass
        except urllib.error.HTTPError:
            pass  # the order moved on meanwhile: the next change picks another

    def fetches(self):
        """Snapshot fetches answered so far (the log is read on from where it was left)."""
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            f.seek(self._read_at)
            text = f.read()
        cut = text.rfind("\n") + 1
        self._read_at += len(text[:cut].encode("utf-8", errors="replace"))
        self._fetches += len(SNAPSHOT_FETCH.findall(text[:cut]))
        return self._fetches


def change(business, rng, n):
    """One change of the business, of constant size over time."""
    snapshot = business.snapshot()
    if n % DROP_EVERY == DROP_EVERY - 1:
        business.control("drop")
        return
    if n % 4 == 3:
        requests = snapshot.get("guest_requests", [])
        if len(requests) >= OPEN_REQUESTS:
            business.control("guest-requests/resolve", {"request_id": min(requests, key=lambda r: r["created_at"])["id"]})
        else:
            tables = [t["id"] for t in snapshot["tables"] if t["id"] not in {r["table"]["id"] for r in requests}]
            business.control("waiter-calls" if n % 8 == 3 else "bill-requests", {"table_id": rng.choice(tables)})
        return
    active = [o for o in snapshot.get("active_orders", []) if o["status"] in NEXT]
    if len(active) < ACTIVE_CARDS:
        business.control("guest-orders", {"table_id": rng.choice(snapshot["tables"])["id"]})
    else:
        order = rng.choice(active)
        business.transition(order, NEXT[order["status"]])


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    work = tempfile.mkdtemp(prefix="soak-")
    business = Business(build, os.path.join(work, "fake.log"), "soak")
    till = None
    try:
        till = Till(build, business.url, work, business, "soak")
        with open(os.path.join(till.data, "device_token")) as f:
            business.token = f.read().strip()
        time.sleep(2)
        rng = random.Random(29)
        start = business.fetches()
        started = time.monotonic()
        marks = {}
        next_mark = 200
        n = 0
        while True:
            done = business.fetches() - start
            while done >= next_mark and next_mark <= total:
                marks[next_mark] = memory_mb(till.pid)[0]
                print(f"soak: {next_mark:5d} changes, {time.monotonic() - started:6.1f} s, "
                      f"resident {marks[next_mark]:6.1f} MB", file=sys.stderr, flush=True)
                next_mark += 200
            if done >= total:
                break
            if till.process.poll() is not None:
                sys.exit(f"soak: the till stopped (status {till.process.returncode}); log in {till.log_path}")
            change(business, rng, n)
            n += 1
            business.control("events/resync")
            deadline = time.monotonic() + 10
            while business.fetches() - start == done and time.monotonic() < deadline:
                time.sleep(0.01)
        minutes = (time.monotonic() - started) / 60
        at_200, at_end = marks[200], marks[max(marks)]
        print(f"soak: {total} snapshot changes in {minutes:.1f} min; resident after 200: {at_200:.1f} MB, "
              f"after {total}: {at_end:.1f} MB, ratio {at_end / at_200:.3f} (target within 10 %: "
              f"{'met' if at_end <= at_200 * 1.10 else 'NOT MET'})", flush=True)
    finally:
        if till:
            till.stop()
        business.stop()
        import shutil
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
