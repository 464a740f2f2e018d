#!/usr/bin/env python3
"""Every script of scripts/ answers --help at once: exit status 0, one usage text, and nothing built,
installed or run (the build folder it is given does not exist and stays so). Arguments a script
cannot use are refused the same way: status 2 (1 is kept for a request answered false) and a line
that names what is wrong."""

import os
import re
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# (script, arguments, what its error output says)
REFUSED = [
    ("test", ["--bogus"], "unknown option --bogus"),
    ("test", ["bogus"], "'bogus' is not a CMake setting"),
    ("rpc", ["devIntelliTracker", "trackObject", "{not json"], "PARAMS_JSON is not JSON"),
]


def main():
    scripts = os.path.join(TOP, "scripts")
    names = sorted(f for f in os.listdir(scripts)
                   if os.path.isfile(os.path.join(scripts, f)) and not f.endswith(".txt")
                   and os.access(os.path.join(scripts, f), os.X_OK))
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        build = os.path.join(tmp, "no-build")
        env = dict(os.environ, KV_BUILD_DIR=build, KV_DEMO_ROOT=os.path.join(tmp, "no-root"))
        for name in names:
            for flag in ("--help", "-h"):
                try:
                    run = subprocess.run([os.path.join(scripts, name), flag], capture_output=True, text=True,
                                         timeout=30, env=env, stdin=subprocess.DEVNULL)
                except subprocess.TimeoutExpired:
                    problems.append("%s %s: no answer in 30 s" % (name, flag))
                    continue
                text = run.stdout.lower()
                if run.returncode != 0:
                    problems.append("%s %s: exit status %d: %s" % (name, flag, run.returncode, run.stderr[-300:]))
                elif "usage" not in text or len(run.stdout.splitlines()) < 3:
                    problems.append("%s %s: no usage text: %r" % (name, flag, run.stdout[:200]))
                elif len(re.findall(r"^\s*(?:usage:\s*)?(?:scripts/)?%s \[" % re.escape(name), text,
                                    re.MULTILINE)) > 1:
                    problems.append("%s %s: the usage is not given once: %r" % (name, flag, run.stdout[:400]))
        for name, args, said in REFUSED:
            try:
                run = subprocess.run([os.path.join(scripts, name)] + args, capture_output=True, text=True,
                                     timeout=30, env=env, stdin=subprocess.DEVNULL)
            except subprocess.TimeoutExpired:
                problems.append("%s %s: no answer in 30 s" % (name, " ".join(args)))
                continue
            if run.returncode != 2 or said not in run.stderr:
                problems.append("%s %s: exit status %d, not 2 with %r: %s"
                                % (name, " ".join(args), run.returncode, said, run.stderr[-300:]))
        if os.path.exists(build) or os.path.exists(os.path.join(tmp, "no-root")):
            problems.append("a --help or a refused argument made a build folder or a camera root")
    for p in problems:
        print("help_check: " + p, file=sys.stderr)
    print("help_check: %d script(s), %s" % (len(names), "%d problem(s)" % len(problems) if problems else "ok"))
    return 1 if problems or not names else 0


if __name__ == "__main__":
    sys.exit(main())
