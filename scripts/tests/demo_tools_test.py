#!/usr/bin/env python3
"""scripts/demo-tools errors explains an error-level line as expected in a clean run only where its
reason holds in the run: the failed module set-up of a scene is "Module" being empty after the
scene's module list was read empty, and a new line after an analyser that could not be made (a
channel whose video file is not there).

  demo_tools_test.py WORK_DIR
"""

import os
import re
import shutil
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

MODULES_READ = ("[02:52:53 debug IntelliApp 1 IntelliSceneRecords.cpp:411]appdebug3 ------------------------- "
                "getStructModules channel[0] size[%d]------------------------\n"
                "[02:52:53 debug IntelliApp 1 IntelliSceneRecords.cpp:424]appdebug3 -------------------------end "
                "getStructModules------------------------\n")
FAILED = "[02:52:53 error IntelliApp 1 ConfigToSystemSingle.cpp:37]apperror setModuleConfig failed!\n"
NO_ANALYSER = "[libiva][ERR] videoAnalyse.cpp:25 algType err!\n[02:52:53 warn IntelliApp 1 Analyser.cpp:26]appwarn fail\n"

CASES = [
    # (log, the line is expected)
    (MODULES_READ % 0 + FAILED, True),
    (MODULES_READ % 1 + NO_ANALYSER + FAILED, False),
    (MODULES_READ % 0 + NO_ANALYSER + FAILED, False),
]


def main(work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    problems = []
    for n, (log, expected) in enumerate(CASES):
        path = os.path.join(work, "run%d.log" % n)
        with open(path, "w") as f:
            f.write(log)
        run = subprocess.run([os.path.join(TOP, "scripts", "demo-tools"), "errors", path], capture_output=True,
                             text=True, timeout=60)
        said = run.stdout
        module_expected = re.search(r"expected \(1\): the scene has no detection modules", said) is not None
        module_new = "NEW: " + FAILED.strip() in said
        if run.returncode != 0 or module_expected != expected or module_new == expected:
            problems.append("case %d: the failed module set-up is %s, not %s:\n%s"
                            % (n, "expected" if module_expected else "new", "expected" if expected else "new",
                               said))
    for p in problems:
        print("demo_tools: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(os.path.abspath(sys.argv[1])))
