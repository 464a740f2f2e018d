#!/usr/bin/env python3
"""scripts/demo-tools errors explains an error-level line as expected in a clean run only where its
reason holds in the run: the failed module set-up of a scene is "Module" being empty after the
scene's module list was read empty, and a new line after an analyser that could not be made (a
channel whose video file is not there); the face detection workflow's refusal of the analysers'
states follows an analyser's start or stop (another thread's error line between them or not); a face snapshot without a feature follows a "Realtime"
snapshot strategy (the last one set), not another; a service's refusal of no calibration area, and
the road defect's size it leaves unmeasured, follow a scene with none; the work-suit library's
failed channels follow the analysis configuration's word that it does not serve them.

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
# An error-level line of another thread between the module list and its set-up, and one of the same.
OTHER_THREAD = "[02:52:53 error IntelliApp 2 Analyser.cpp:161]apperror heartbeat Handler Null!\n"
SAME_THREAD = "[02:52:53 error IntelliApp 1 Analyser.cpp:161]apperror heartbeat Handler Null!\n"
NO_ANALYSER = "[libiva][ERR] videoAnalyse.cpp:25 algType err!\n[02:52:53 warn IntelliApp 1 Analyser.cpp:26]appwarn fail\n"

ANLS = "[libdsp][ERR] workflow_fd_cmd.cpp:344 Unsupport cmd type(ANLS) for FD!\n"
STARTED = ("[02:52:53 debug IntelliApp 1 Analyser.cpp:292]appdebug1 VideoAnalyser startAnalyse start Enter. "
           "channel:0 this:0x1\n")
STOPPED = "[02:52:59 debug IntelliApp 1 Analyser.cpp:311]appdebug1 VideoAnalyser stopAnalyse Enter. this:0x1 channel:0\n"
SNAP_MODE = ("[02:52:53 info IntelliApp 1 FaceSnapShot.cpp:473]SnapMode:%d CutoutMode:3  OptimalTime 3 OptimalType:0, "
             "FaceSnapNumber:0\n")
NO_FEATURE = ("[02:52:55 error IntelliApp 1 FaceDetectionSnapRule.cpp:377]NULL == feature || getFeatureMapSizeByType "
              "failed\n")

NO_AREA = "[02:52:53 debug IntelliApp 1 SceneRecords.cpp:96]appdebug3 effectMask = ffffffff oriSize = %d...\n"
TID_NO_AREA = ("[libiva][ERR] tid_service.cpp:40 ANLS_tidSetCalibrateArea thiz:0x5636256de000, area:(nil): wrong "
               "parameter!\n")
TID_AREA = "[libiva][ERR] tid_service.cpp:40 ANLS_tidSetCalibrateArea thiz:0x5636256de000, area:0x1: wrong parameter!\n"
PASSED_ON = "[libiva][ERR] videoAnalyse.cpp:34 analysers[0] setCalibrateArea error!!!\n"
NO_SIZE = "[libdsp][ERR] workflow_tid.cpp:358 TID[chn:0] calibrate obj width failed.\n"
UNSERVED = "[libdsp][WRN] AnlsSvcCfg.cpp:486 This Camera does not support this scene. sceneType[53] channel[100]\n"
SCENE_ASSERT = "[libiva][ERR] SceneNode.cpp:63 ASSERT\n"

CASES = [
    # (log, the line looked at, the start of the why it is expected with, or None: it is new)
    (MODULES_READ % 0 + FAILED, FAILED, "the scene has no detection modules"),
    (MODULES_READ % 0 + OTHER_THREAD + FAILED, FAILED, "the scene has no detection modules"),
    (MODULES_READ % 0 + SAME_THREAD + FAILED, FAILED, None),
    (MODULES_READ % 1 + NO_ANALYSER + FAILED, FAILED, None),
    (MODULES_READ % 0 + NO_ANALYSER + FAILED, FAILED, None),
    (STARTED + ANLS, ANLS, "the face service hands its workflow the analysers' states"),
    (STOPPED + ANLS, ANLS, "the face service hands its workflow the analysers' states"),
    (STARTED + FAILED + ANLS, ANLS, "the face service hands its workflow the analysers' states"),
    (ANLS, ANLS, None),
    (SNAP_MODE % 0 + NO_FEATURE, NO_FEATURE, "the face snapshot strategy is \"Realtime\""),
    (SNAP_MODE % 1 + NO_FEATURE, NO_FEATURE, None),
    (SNAP_MODE % 0 + SNAP_MODE % 2 + NO_FEATURE, NO_FEATURE, None),
    (NO_FEATURE, NO_FEATURE, None),
    (NO_AREA % 0 + TID_NO_AREA, TID_NO_AREA, "the scenario configures no calibration area"),
    (NO_AREA % 1 + TID_NO_AREA, TID_NO_AREA, None),
    (NO_AREA % 0 + FAILED + TID_NO_AREA, TID_NO_AREA, "the scenario configures no calibration area"),
    (NO_AREA % 0 + NO_AREA % 2 + TID_NO_AREA, TID_NO_AREA, None),
    (NO_AREA % 0 + TID_NO_AREA + PASSED_ON, PASSED_ON, "the service's refusal of no staff sets"),
    (NO_AREA % 0 + TID_NO_AREA + NO_SIZE, NO_SIZE, "without a calibration area"),
    (NO_AREA % 0 + TID_AREA + NO_SIZE, NO_SIZE, None),
    (UNSERVED + SCENE_ASSERT, SCENE_ASSERT, "the work-suit library's feature-extraction"),
    (SCENE_ASSERT, SCENE_ASSERT, None),
]


def main(work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    problems = []
    for n, (log, line, why) in enumerate(CASES):
        path = os.path.join(work, "run%d.log" % n)
        with open(path, "w") as f:
            f.write(log)
        run = subprocess.run([os.path.join(TOP, "scripts", "demo-tools"), "errors", path], capture_output=True,
                             text=True, timeout=60)
        said = run.stdout
        is_expected = why is not None and re.search(r"expected \(1\): " + re.escape(why), said) is not None
        is_new = "NEW: " + line.strip() in said
        if run.returncode != 0 or is_expected != (why is not None) or is_new == (why is not None):
            problems.append("case %d: %s is %s, not %s:\n%s"
                            % (n, line.strip(), "new" if is_new else "expected",
                               "expected" if why is not None else "new", said))
    for p in problems:
        print("demo_tools: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(os.path.abspath(sys.argv[1])))
