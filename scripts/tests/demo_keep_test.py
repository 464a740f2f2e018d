#!/usr/bin/env python3
"""Ctrl-C on scripts/demo --keep stops the program and still gives the summary and the page: the demo
runs in a process group of its own, as in a terminal, and once it says the scenario has played and
Kestravo keeps running (each request it offers to try answering true), the whole group gets SIGINT, as a terminal's Ctrl-C sends it.

  demo_keep_test.py BUILD_DIR WORK_DIR
"""

import os
import shlex
import shutil
import signal
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BANNER = "press Ctrl-C to stop it"


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return False


def main(build, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The unpaced scene, its video played to its end before the demo hands over to the user: a
    # shorter run time would cut the video where a loaded machine has not reached its events yet.
    scenario = os.path.join(work, "scenario")
    shutil.copytree(os.path.join(TOP, "scenarios", "e2e"), scenario)
    root = os.path.join(work, "demo-root")
    out_path = os.path.join(work, "demo.out")
    env = dict(os.environ, KV_BUILD_DIR=build, KV_DEMO_ROOT=root)
    with open(out_path, "w") as out:
        demo = subprocess.Popen([os.path.join(TOP, "scripts", "demo"), "--no-build", "--keep", scenario],
                                env=env, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                start_new_session=True)
    said = lambda: open(out_path, errors="replace").read()
    try:
        if not wait_for(lambda: BANNER in said() or demo.poll() is not None, 180) or demo.poll() is not None:
            print(said()[-3000:])
            print("the demo never said that Kestravo keeps running (status %s)" % demo.poll(), file=sys.stderr)
            return 1
        # Every request the banner offers to try answers true in this run.
        tried = 0
        for line in said().split(BANNER)[0].splitlines():
            if line.startswith("  scripts/rpc ") and "SERVICE METHOD" not in line:
                args = shlex.split(line.strip())[1:]
                run = subprocess.run([os.path.join(TOP, "scripts", "rpc"), "--timeout", "60"] + args,
                                     capture_output=True, text=True, timeout=90, cwd=work)
                tried += 1
                if run.returncode != 0:
                    print("the banner's hint %s answered: %s" % (line.strip(), run.stdout), file=sys.stderr)
                    return 1
        if tried == 0 or "devIntelliTracker: setLockDuration" not in said():
            print(said()[-3000:])
            print("the banner lists no service or offers no request to try", file=sys.stderr)
            return 1
        os.killpg(demo.pid, signal.SIGINT)
        try:
            status = demo.wait(timeout=120)
        except subprocess.TimeoutExpired:
            print(said()[-3000:])
            print("the demo did not end within 120 s of Ctrl-C", file=sys.stderr)
            return 1
    finally:
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGKILL)
            demo.wait()
    text = said()
    problems = []
    if status != 0:
        problems.append("the demo ended with status %d" % status)
    for expected in ("stopped on request", "Kestravo ended with status 0", "== exit report", "== events",
                     "demo: done"):
        if expected not in text:
            problems.append("the demo's output lacks %r" % expected)
    page = os.path.join(root, "scenario", "out", "index.html")
    if not os.path.exists(page) or os.path.getsize(page) == 0:
        problems.append("no page at %s" % page)
    if problems:
        print(text[-4000:])
        for p in problems:
            print(p, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
