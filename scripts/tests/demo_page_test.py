#!/usr/bin/env python3
"""scripts/demo plays an unpaced scenario on the built tree and writes the page of the run; the page
opens in headless Chromium with every event's card and snapshot (scripts/page-check), and the
scene snapshots carry their overlay.

  demo_page_test.py BUILD_DIR WORK_DIR
"""

import json
import os
import shutil
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main(build, work):
    root = os.path.join(work, "demo-root")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, KV_BUILD_DIR=build, KV_DEMO_ROOT=root)
    demo = subprocess.run([os.path.join(TOP, "scripts", "demo"), "--no-build", "--until-played",
                           os.path.join(TOP, "scenarios", "e2e")], env=env, capture_output=True, text=True,
                          timeout=240, stdin=subprocess.DEVNULL)
    print(demo.stdout[-4000:])
    if demo.returncode != 0:
        print("demo failed with status %d: %s" % (demo.returncode, demo.stderr[-2000:]), file=sys.stderr)
        return 1
    out = os.path.join(root, "scenario", "out")
    page = os.path.join(out, "index.html")
    if not os.path.exists(page):
        print("the demo wrote no page", file=sys.stderr)
        return 1
    overlaid = 0
    for line in open(os.path.join(out, "snapshots.jsonl")):
        overlaid += len(json.loads(line).get("overlaid") or [])
    if overlaid == 0:
        print("no snapshot carries its overlay", file=sys.stderr)
        return 1
    check = subprocess.run([os.path.join(TOP, "scripts", "page-check"), page], timeout=120)
    if check.returncode != 0:
        return 1
    # The check sees a snapshot that is gone: a copy of the page without its first picture fails.
    broken = os.path.join(work, "broken")
    shutil.rmtree(broken, ignore_errors=True)
    shutil.copytree(out, broken)
    first = json.loads(open(os.path.join(broken, "snapshots.jsonl")).readline())["pictures"][0]
    os.remove(os.path.join(broken, first))
    check = subprocess.run([os.path.join(TOP, "scripts", "page-check"), os.path.join(broken, "index.html")],
                           capture_output=True, text=True, timeout=120)
    if check.returncode == 0 or "event-1-image did not load" not in check.stderr:
        print("a missing snapshot went unnoticed: %s" % check.stderr, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
