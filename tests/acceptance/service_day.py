#!/usr/bin/env python3
"""A service day at the till, through its screens, against the fake business's demo scenario.

    scripts/acceptance            # builds, then runs this under a virtual display
Screenshots of every step and the logs land in build/acceptance/.
"""
import os
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from till_driver import FakeBusiness, Printer, Till  # noqa: E402
import steps_bill  # noqa: E402
import steps_service  # noqa: E402
import steps_start  # noqa: E402

# The day in its order. POS_ACCEPTANCE_ONLY=bill (or service) runs the start of the day and then
# only that part, for working on one part at a time.
PARTS = {"bill": steps_bill.STEPS, "service": steps_service.STEPS}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    out = os.path.join(build, "acceptance")
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        if name.endswith(".png"):
            os.remove(os.path.join(out, name))
    data = os.path.join(out, "till-data")
    if os.path.exists(data):
        import shutil
        shutil.rmtree(data)
    printer = Printer()
    business = FakeBusiness(os.path.join(build, "tests/fake_cloud/fake-cloud"), "demo",
                            os.path.join(out, "fake-cloud.log"))
    till = Till(os.path.join(build, "apps/pos/tarnwick-qr-pos"), business.url, data,
                os.path.join(out, "till.log"), out)
    till.printer = printer
    only = os.environ.get("POS_ACCEPTANCE_ONLY")
    steps = list(steps_start.STEPS)
    for name, part in PARTS.items():
        if not only or only == name:
            steps += part
    failed = None
    try:
        for step in steps:
            started = time.monotonic()
            print(f"acceptance: {step.__name__} …", flush=True)
            step(till, business)
            print(f"acceptance: {step.__name__} passed in {time.monotonic() - started:.1f} s", flush=True)
    except Exception as e:  # noqa: BLE001 - any failure ends the run with its screen saved
        failed = e
        traceback.print_exc()
        try:
            till.shot("failed")
        except Exception:
            pass
    finally:
        till.stop()
        business.stop()
    if failed is not None:
        print(f"acceptance: FAILED ({failed}); screenshots and logs in {out}", file=sys.stderr)
        return 1
    print(f"acceptance: passed; screenshots in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
