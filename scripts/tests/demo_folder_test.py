#!/usr/bin/env python3
"""scripts/demo on a scenario folder that is not there says so in one line and fails at once,
before it installs, builds or lays out anything."""

import os
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        missing = os.path.join(tmp, "no-such-scenario")
        env = dict(os.environ, KV_BUILD_DIR=os.path.join(tmp, "no-build"),
                   KV_DEMO_ROOT=os.path.join(tmp, "no-root"))
        run = subprocess.run([os.path.join(TOP, "scripts", "demo"), missing], capture_output=True,
                             text=True, timeout=60, env=env, stdin=subprocess.DEVNULL)
        problems = []
        lines = (run.stdout + run.stderr).splitlines()
        if run.returncode != 2:
            problems.append("exit status %d, not 2" % run.returncode)
        if lines != ["demo: no scenario folder at %s (the shipped ones are in %s/scenarios)" % (missing, TOP)]:
            problems.append("said %r" % lines[:5])
        if os.path.exists(os.path.join(tmp, "no-build")) or os.path.exists(os.path.join(tmp, "no-root")):
            problems.append("it built or laid out something")
    for p in problems:
        print("demo_folder_test: " + p, file=sys.stderr)
    print("demo_folder_test: %s" % ("ok" if not problems else "%d problem(s)" % len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
