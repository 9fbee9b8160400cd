"""What the till's benchmark scripts share: waiting for a line in a log, the till's resident
memory, and the fake business (the `fake-cloud` program on the demo scenario) with its control
routes."""
import json
import os
import re
import subprocess
import sys
import time
import urllib.request


def wait_for(path, pattern, seconds, who="bench"):
    """Until a line of the file at `path` matches `pattern`; ends the script after `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                if re.search(pattern, f.read(), re.M):
                    return
        except FileNotFoundError:
            pass
        time.sleep(0.05)
    sys.exit(f"{who}: '{pattern}' did not appear in {path}")


def memory_mb(pid):
    """VmRSS and RssAnon of the process, in MB."""
    figures = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon"):
                figures[key] = int(value.split()[0]) / 1024
    return figures.get("VmRSS", 0.0), figures.get("RssAnon", 0.0)


class Business:
    """The fake business on the demo scenario, on a free port, its output in `log_path`."""

    def __init__(self, build, log_path, who="bench"):
        self.log_path = log_path
        self.log = open(log_path, "w")
        executable = os.path.join(build, "tests/fake_cloud/fake-cloud")
        self.process = subprocess.Popen([executable, "--scenario", "demo", "--port", "0", "--pairing-interval", "1"],
                                        stdin=subprocess.PIPE, stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(log_path, r"^fake-cloud: .* on http", 10, who)
        with open(log_path) as f:
            self.url = re.search(r"^fake-cloud: .* on (http://\S+)$", f.read(), re.M).group(1)

    def control(self, route, body=None):
        request = urllib.request.Request(self.url + "/_control/" + route, data=json.dumps(body or {}).encode(),
                                         method="POST", headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read() or b"{}")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Till:
    """The till against `server` (the business, or a proxy before it) with its data in
    `work`/till, paired by the business's approval and showing the business."""

    def __init__(self, build, server, work, business, who="bench"):
        self.data = os.path.join(work, "till")
        self.log_path = os.path.join(work, "till.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([os.path.join(build, "apps/pos/tarnwick-qr-pos"), "--server", server,
                                         "--data-dir", self.data, "--windowed"],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        try:
            wait_for(business.log_path, r"^POST /api/v1/pos/pairing ", 30, who)
            business.control("pairing/approve")
            wait_for(self.log_path, "business shown", 60, who)
        except BaseException:
            self.stop()
            raise

    @property
    def pid(self):
        return self.process.pid

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
