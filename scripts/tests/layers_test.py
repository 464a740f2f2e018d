#!/usr/bin/env python3
"""scripts/layers on small trees: a tree whose libraries link and include in one direction passes,
and each kind of problem (a link cycle, an include cycle, a private header included from another
library, the stand-in platform or shared/ including what lies above them) fails the check with a
line that names the files or links that make it. Includes of a test folder make no edge, but the
platform's tests too include nothing of the program."""

import os
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Two libraries, kv_b above kv_a, and the stand-in platform and shared/ below both.
BASE_FILES = {
    "app/a/A.h": '#include "shared/s/S.h"\n',
    "app/a/A.cpp": '#include "app/a/A.h"\n#include "app/a/src/P.h"\n',
    "app/a/src/P.h": "",
    "app/b/B.h": "",
    "app/b/B.cpp": '#include "app/b/B.h"\n#include "app/a/A.h"\n',
    "platform/p/P.cpp": '#include "shared/s/S.h"\n',
    "shared/s/S.h": "",
}
BASE_LIBRARIES = {
    "kv_a": ("app/a", "A.cpp"),
    "kv_b": ("app/b", "B.cpp kv_a"),
    "kv_p": ("platform/p", "P.cpp"),
}

# name, files added, libraries changed, exit status, texts the output holds
CASES = [
    ("one direction", {}, {}, 0, ["3 libraries in"]),
    ("a test of a includes b", {"app/a/test/T.cpp": '#include "app/b/B.h"\n'}, {}, 0,
     ["no cycle"]),
    ("kv_a links kv_b", {}, {"kv_a": ("app/a", "A.cpp kv_b")}, 1,
     ["link cycle: kv_a -> kv_b -> kv_a", "kv_a -> kv_b: links kv_b"]),
    ("kv_a takes the objects of kv_b", {}, {"kv_a": ("app/a", "A.cpp $<TARGET_OBJECTS:kv_b>")}, 1,
     ["link cycle: kv_a -> kv_b -> kv_a", "takes the objects of kv_b"]),
    ("a includes b", {"app/a/A2.cpp": '#include "app/b/B.h"\n'}, {}, 1,
     ["include cycle: app/a -> app/b -> app/a", "app/a/A2.cpp:1 includes app/b/B.h"]),
    ("b includes a's private header", {"app/b/B2.cpp": '\n#include "app/a/src/P.h"\n'}, {}, 1,
     ["app/b/B2.cpp:2 includes app/a/src/P.h, private to app/a"]),
    ("the platform includes the program", {"platform/p/P2.cpp": '#include "app/a/A.h"\n'}, {}, 1,
     ["platform/p/P2.cpp:1 includes app/a/A.h: the stand-in platform includes"]),
    ("the platform includes the foundation", {"platform/p/P2.cpp": '#include "app/infra/F.h"\n',
                                              "app/infra/F.h": ""}, {}, 1,
     ["platform/p/P2.cpp:1 includes app/infra/F.h: the stand-in platform includes nothing"]),
    ("a test of the platform includes the program", {"platform/p/test/T.cpp": '#include "app/b/B.h"\n'},
     {}, 1, ["platform/p/test/T.cpp:1 includes app/b/B.h: the stand-in platform includes"]),
    ("shared/ includes the program", {"shared/s/S2.h": '#include "app/b/B.h"\n'}, {}, 1,
     ["shared/s/S2.h:1 includes app/b/B.h: shared/ lies below"]),
]


def write_tree(root, files, libraries):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)
    listing = os.path.join(root, "libraries.txt")
    with open(listing, "w", encoding="utf-8") as f:
        for name, (folder, words) in sorted(libraries.items()):
            f.write("%s\tSTATIC_LIBRARY\t%s\t%s\n" % (name, folder, words))
    return listing


def main():
    problems = []
    for name, files, libraries, status, texts in CASES:
        with tempfile.TemporaryDirectory() as root:
            listing = write_tree(root, dict(BASE_FILES, **files), dict(BASE_LIBRARIES, **libraries))
            run = subprocess.run([sys.executable, os.path.join(TOP, "scripts", "layers"), "--root",
                                  root, "--libraries", listing], capture_output=True, text=True,
                                 timeout=60, stdin=subprocess.DEVNULL)
        out = run.stdout + run.stderr
        if run.returncode != status:
            problems.append("%s: exit status %d, not %d: %s" % (name, run.returncode, status, out))
        problems += ["%s: no %r in %r" % (name, t, out) for t in texts if t not in out]
    for p in problems:
        print("layers_test: " + p, file=sys.stderr)
    print("layers_test: %d case(s), %s" % (len(CASES),
                                             "%d problem(s)" % len(problems) if problems else "ok"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
