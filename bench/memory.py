#!/usr/bin/env python3
"""The till's resident memory after one outsized snapshot: the till against the fake business's
demo, through a proxy on loopback that passes every request and answer on and, while a case is
on, makes the snapshot outsized on its way (CASE: a business name of 50 MB "name", an order note
of 50 MB "note", "tables-5000", "tables-20000": the business's tables and more, free, up to that
number). The stream is told to resync, so the till fetches the snapshot at once.

For each case, in a till of its own (fresh data directory): the resident memory in service
(after a few snapshots of the business's own), with the outsized snapshot (fetched, then a
settling time past one heartbeat), and once the business's own is back (fetched again, the
same settling time).

    bench/memory.py BUILD_DIR [CASE...]     # run by bench/memory.sh, which gives it a display
    MEMORY_SETTLE=SECONDS                   # the settling time (70 by default)
    MEMORY_KEEP=1                           # keeps each case's logs and data (the path is printed)
"""
import http.client
import http.server
import json
import os
import re
import shutil
import socketserver
import sys
import tempfile
import threading
import time

from fake_business import Business, Till, memory_mb

CASES = ["name", "note", "tables-5000", "tables-20000"]
SETTLE = float(os.environ.get("MEMORY_SETTLE", "70"))  # past one heartbeat (every 60 s)
HUGE = 50 << 20
SNAPSHOT = "/api/v1/pos/snapshot"
HOP_BY_HOP = {"connection", "keep-alive", "transfer-encoding", "content-length", "host"}


def outsized(body, case):
    """The snapshot `body` (bytes) made outsized by `case`."""
    snapshot = json.loads(body)
    if case == "name":
        snapshot["business"]["name"] = "x" * HUGE
    elif case == "note":
        if not snapshot["active_orders"]:
            sys.exit("memory: the business has no active order")
        snapshot["active_orders"][0]["note"] = "x" * HUGE
    elif case.startswith("tables-"):
        count = int(case[len("tables-"):])
        tables = snapshot["tables"]
        existing = list(tables)
        for t in range(len(existing), count):
            table = dict(existing[t % len(existing)])
            table.update({"id": f"tx-{t}", "label": str(t + 1), "state": "FREE", "open_bill": None})
            tables.append(table)
    else:
        sys.exit(f"memory: no case {case}")
    return json.dumps(snapshot, ensure_ascii=False, separators=(",", ":")).encode()


class Proxy(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """Passes the till's requests on to the business; the snapshot's answer outsized while
    `case` is set. Counts the snapshots it answered with each case (None: the business's own)."""
    daemon_threads = True

    def __init__(self, upstream):
        super().__init__(("127.0.0.1", 0), ProxyHandler)
        self.upstream = upstream
        self.case = None
        self.lock = threading.Condition()
        self.served = {}

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}"

    def wait_served(self, case, count, seconds=60):
        with self.lock:
            if not self.lock.wait_for(lambda: self.served.get(case, 0) >= count, seconds):
                sys.exit(f"memory: the till did not fetch the snapshot ({case or 'the business own'})")


class ProxyHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def forward(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        if body is not None:
            headers["Content-Length"] = str(len(body))
        upstream = http.client.HTTPConnection(*self.server.upstream, timeout=None)
        try:
            upstream.request(self.command, self.path, body=body, headers=headers)
            answer = upstream.getresponse()
            kept = [(k, v) for k, v in answer.getheaders() if k.lower() not in HOP_BY_HOP]
            streamed = answer.getheader("Content-Length") is None
            self.send_response_only(answer.status, answer.reason)
            for k, v in kept:
                self.send_header(k, v)
            if streamed:  # the event stream: passed on piece by piece
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                self.wfile.flush()
                while piece := answer.read1(65536):
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    self.wfile.flush()
                self.wfile.write(b"0\r\n\r\n")
                self.close_connection = True
                return
            data = answer.read()
            if self.path.split("?")[0] == SNAPSHOT and answer.status == 200:
                with self.server.lock:
                    case = self.server.case
                if case is not None:
                    data = outsized(data, case)
                with self.server.lock:
                    self.server.served[case] = self.server.served.get(case, 0) + 1
                    self.server.lock.notify_all()
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
        except (ConnectionError, OSError, http.client.HTTPException):
            self.close_connection = True
        finally:
            upstream.close()

    do_GET = do_POST = do_PUT = do_QUERY = forward


def run_case(build, case, work):
    business = Business(build, os.path.join(work, "fake.log"), "memory")
    host, port = re.match(r"http://([^:/]+):(\d+)", business.url).groups()
    proxy = Proxy((host, int(port)))
    threading.Thread(target=proxy.serve_forever, daemon=True).start()
    till = None
    try:
        till = Till(build, proxy.url, work, business, "memory")

        def fetch(with_case):
            with proxy.lock:
                proxy.case = with_case
                wanted = proxy.served.get(with_case, 0) + 1
            business.control("events/resync")
            proxy.wait_served(with_case, wanted)

        def settled():
            time.sleep(SETTLE)
            if till.process.poll() is not None:
                sys.exit(f"memory: the till stopped (status {till.process.returncode}); log in {till.log_path}")
            return memory_mb(till.pid)

        for _ in range(3):  # in service: a few snapshots of the business's own
            fetch(None)
            time.sleep(1)
        before = settled()
        fetch(case)
        large = settled()
        fetch(None)
        after = settled()
        print(f"memory, {case:12s}: resident {before[0]:7.1f} MB before, {large[0]:7.1f} MB with it, "
              f"{after[0]:7.1f} MB after the business's own (anonymous {before[1]:.1f} / {large[1]:.1f} / "
              f"{after[1]:.1f} MB)", flush=True)
    finally:
        if till:
            till.stop()
        proxy.shutdown()
        business.stop()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    cases = sys.argv[2:] or CASES
    print(f"memory: {build}, settling {SETTLE:.0f} s, load{os.popen('uptime').read().split('load')[-1].rstrip()}",
          flush=True)
    for case in cases:
        work = tempfile.mkdtemp(prefix="memory-")
        try:
            run_case(build, case, work)
        finally:
            if os.environ.get("MEMORY_KEEP"):
                print(f"memory: {case} kept in {work}", flush=True)
            else:
                shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
