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
