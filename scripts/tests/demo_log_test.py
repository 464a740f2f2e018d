#!/usr/bin/env python3
"""scripts/demo plays an unpaced scenario on the built tree; every error-level line of its log is
one that scripts/demo-tools knows to be expected in a clean run (none is new), and the log, a file,
holds no colour codes. What the demo prints, read by a pipe here, is plain lines: its progress comes
as a line now and then, not one line rewritten with carriage returns.

  demo_log_test.py BUILD_DIR WORK_DIR
"""

import os
import re
import shutil
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def main(build, work):
    root = os.path.join(work, "demo-root")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, KV_BUILD_DIR=build, KV_DEMO_ROOT=root)
    # Bytes, decoded here: a text-mode pipe would turn the carriage returns looked for into newlines.
    demo = subprocess.run([os.path.join(TOP, "scripts", "demo"), "--no-build", "--until-played",
                           os.path.join(TOP, "scenarios", "e2e")], env=env, capture_output=True,
                          timeout=240, stdin=subprocess.DEVNULL)
    demo.stdout = demo.stdout.decode("utf-8", errors="replace")
    demo.stderr = demo.stderr.decode("utf-8", errors="replace")
    if demo.returncode != 0:
        print(demo.stdout[-4000:])
        print("demo failed with status %d: %s" % (demo.returncode, demo.stderr[-2000:]), file=sys.stderr)
        return 1
    progress = [l for l in demo.stdout.split("\n") if "frames delivered" in l]
    if "\r" in demo.stdout or not progress or max(len(l) for l in progress) > 120:
        longest = max(progress or [""], key=len)
        print("the demo's progress to a pipe is not plain lines: %d carriage return(s), the longest "
              "progress line %d characters: %r" % (demo.stdout.count("\r"), len(longest), longest[:300]),
              file=sys.stderr)
        return 1
    log = os.path.join(root, "run.log")
    summary = subprocess.run([os.path.join(TOP, "scripts", "demo-tools"), "errors", log],
                             capture_output=True, text=True, timeout=60)
    print(summary.stdout)
    counts = re.search(r"(\d+) at error level: (\d+) expected, (\d+) new", summary.stdout)
    if summary.returncode != 0 or counts is None:
        print("no error summary: %s" % summary.stderr, file=sys.stderr)
        return 1
    if int(counts.group(3)) != 0:
        print("error-level lines that a clean run should not write (the NEW lines above)", file=sys.stderr)
        return 1
    with open(log, "rb") as f:
        for number, line in enumerate(f, 1):
            if b"\x1b[" in line:
                print("colour codes in the log file, line %d: %r" % (number, line[:200]), file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
