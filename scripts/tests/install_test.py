#!/usr/bin/env python3
"""cmake --install lays out a camera root that runs as the README says: a scenario copied into it runs
with what its camera.json says (and one without it finds the camera as staged again); without the packages' key file
the log says how to give it; with the README's run line the installed Kestravo plays an unpaced scenario
in it and answers the README's request examples and those of scripts/rpc --help through scripts/rpc (each as the README says, a
refusal with its reason), then stops on SIGTERM with status 0. Outside a prepared root the same
program names the library it could not open, runs on without it and ends on SIGTERM.

  install_test.py BUILD_DIR WORK_DIR
"""

import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def wait_for(what, condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    print("gave up waiting for %s after %d s" % (what, seconds), file=sys.stderr)
    return False


def readme_examples():
    """The request examples of the README: (arguments of scripts/rpc, expected result)."""
    text = open(os.path.join(TOP, "README.md"), encoding="utf-8").read()
    block = text.split("<!-- request examples -->", 1)[1].split("```", 2)[1]
    examples = []
    for line in block.splitlines():
        m = re.match(r"^scripts/rpc (.*?)\s+# answers (true|false)\b", line)
        if m:
            examples.append((shlex.split(m.group(1)), m.group(2) == "true"))
    return examples


def rpc_help_examples():
    """The examples of scripts/rpc --help, each said to answer true."""
    text = subprocess.run([os.path.join(TOP, "scripts", "rpc"), "--help"], capture_output=True, text=True,
                          timeout=30).stdout
    return [(shlex.split(line.strip())[1:], True)
            for line in text.split("Examples", 1)[-1].splitlines() if line.startswith("  scripts/rpc ")]


def readme_run_env(root):
    """The environment of the README's run line (cd DIR/app && NAME=VALUE ... ./Kestravo), DIR being root."""
    text = open(os.path.join(TOP, "README.md"), encoding="utf-8").read()
    m = re.search(r"`cd DIR/app && ((?:[A-Z_]+=\S+ )+)\./Kestravo`", text)
    if not m:
        return None
    return dict(kv.replace("DIR", root).split("=", 1) for kv in m.group(1).split())


def stop(proc, seconds=60):
    """SIGTERM and the wait for the end; False when the program did not end in time."""
    if proc.poll() is not None:
        return True
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=seconds)
        return True
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return False


def detector_of(root):
    """The package of ./alg/ivsCfg/model/detectors/ that ./od_ivs_cnn.model holds, or None."""
    model = os.path.join(root, "app", "od_ivs_cnn.model")
    packages = os.path.join(root, "app", "alg", "ivsCfg", "model", "detectors")
    def files(d):
        return {n: open(os.path.join(d, n), "rb").read() for n in sorted(os.listdir(d))} if os.path.isdir(d) else None
    held = files(model)
    return next((p for p in sorted(os.listdir(packages)) if files(os.path.join(packages, p)) == held), None)


def camera_file_applied(program, root, scenario, recipe, work):
    """The plaza scenario copied into the installed root runs with what its camera.json says (the
    people detector, the analysis at the video's 768 x 576 and 10 frames/s), as scripts/demo runs it."""
    shutil.copytree(os.path.join(TOP, "scenarios", "plaza"), scenario)
    with open(os.path.join(scenario, "system.json"), "w") as f:
        json.dump({"durationMs": 0, "videoChannels": 1}, f)  # runs until it is stopped
    path = os.path.join(work, "plaza.log")
    truth = os.path.join(scenario, "out", "truth_0.jsonl")
    with open(path, "w") as log:
        proc = subprocess.Popen([program], cwd=os.path.join(root, "app"), stdout=log, stderr=subprocess.STDOUT,
                                env=dict(os.environ, **recipe), stdin=subprocess.DEVNULL)
        played = wait_for("the plaza's first frames", lambda: proc.poll() is not None or (
            os.path.exists(truth) and sum(1 for _ in open(truth)) >= 20), 180)
        stopped = stop(proc)
    said = open(path, errors="replace").read()
    with open(os.path.join(root, "app", "pd", "sys_ai_svc_cfg")) as f:
        video = json.load(f)["videoCfg"][0]["video"]
    size = (video["dataFormat"][0]["imgWidth"], video["dataFormat"][0]["imgHeight"], video["fps"])
    applied = 'camera.json is applied to the camera root: detector "hog", analysis 768 x 576 at 10 frames/s'
    if not played or not stopped or proc.returncode != 0 or applied not in said or \
            detector_of(root) != "hog" or size != (768, 576, 10) or "of the scenario's camera.json" in said:
        print("the plaza in the installed root: status %s, detector %s, analysis %s x %s at %s; %s"
              % (proc.returncode, detector_of(root), size[0], size[1], size[2], said[-1500:]), file=sys.stderr)
        return False
    print("ok   the plaza's camera.json is applied in the installed root")
    return True


def main(build, work):
    shutil.rmtree(work, ignore_errors=True)
    root = os.path.join(work, "root")
    os.makedirs(work)
    install = subprocess.run(["cmake", "--install", build, "--prefix", root], capture_output=True, text=True,
                             timeout=300)
    if install.returncode != 0:
        print(install.stdout[-2000:], install.stderr[-2000:], file=sys.stderr)
        return 1
    program = os.path.join(root, "app", "Kestravo")
    for f in ("app/Kestravo", "app/alg/libzvivs_sdk_ivs_debug.so", "app/alg/libzvivs_sdk_ivs_vlm_debug.so",
              "app/pd/ProductDefinition", "app/alg/ivsCfg/model/ivs_pipeline.json", "libsoc/libovra_sdk.so"):
        if not os.path.exists(os.path.join(root, f)):
            print("the installed root lacks %s" % f, file=sys.stderr)
            return 1

    # Outside a prepared root: the program says which library it could not open, where and why,
    # runs on without it and ends on SIGTERM.
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    bare_log = os.path.join(work, "bare.log")
    with open(bare_log, "w") as log:
        bare = subprocess.Popen([program], cwd=empty, env=dict(os.environ, KESTRAVO_ROOT=empty), stdout=log,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        started = wait_for("the start outside a root", lambda: bare.poll() is not None or
                           "The application program starts ok" in open(bare_log, errors="replace").read(), 60)
        running = bare.poll() is None
        stopped = stop(bare)
    said = open(bare_log, errors="replace").read()
    opened = re.search(r"The platform SDK could not be opened: libovra_sdk\.so \S+ at %s: "
                       % re.escape(os.path.join(empty, "libsoc", "libovra_sdk.so")), said)
    if not started or not running or not stopped or not opened:
        print("outside a root: started %s, running %s, stopped %s; %s"
              % (started, running, stopped, said[-1500:]), file=sys.stderr)
        return 1

    scenario = os.path.join(root, "scenario")
    recipe = readme_run_env(root)
    if not recipe or recipe.get("KESTRAVO_ROOT") != root:
        print("the README gives no run line 'cd DIR/app && KESTRAVO_ROOT=DIR ... ./Kestravo'", file=sys.stderr)
        return 1
    if not camera_file_applied(program, root, scenario, recipe, work):
        return 1
    shutil.rmtree(scenario)
    shutil.copytree(os.path.join(TOP, "scenarios", "e2e"), scenario)
    with open(os.path.join(scenario, "system.json"), "w") as f:
        json.dump({"durationMs": 0, "videoChannels": 1}, f)  # runs until it is stopped

    # Without the packages' key file the business cannot start, and the log says how to give it.
    keyless_env = {k: v for k, v in os.environ.items() if k != "KEY_FILE"}
    keyless_env.update({k: v for k, v in recipe.items() if k != "KEY_FILE"})
    keyless_log = os.path.join(work, "keyless.log")
    with open(keyless_log, "w") as log:
        proc = subprocess.Popen([program], cwd=os.path.join(root, "app"), stdout=log, stderr=subprocess.STDOUT,
                                env=keyless_env, stdin=subprocess.DEVNULL)
        said = wait_for("the missing key file named in the log",
                        lambda: "set KEY_FILE=1" in open(keyless_log, errors="replace").read()
                        or proc.poll() is not None, 180)
        if not stop(proc):
            print("Kestravo without KEY_FILE did not stop within 60 s of SIGTERM", file=sys.stderr)
            return 1
    if not said or "set KEY_FILE=1" not in open(keyless_log, errors="replace").read():
        print("without KEY_FILE the log does not say how to give the packages' key", file=sys.stderr)
        return 1
    # The plaza's camera.json is gone with it: the camera is as staged again.
    if "the camera root's detector and analysis format are as staged again" not in \
            open(keyless_log, errors="replace").read() or detector_of(root) != "bright_square":
        print("a scenario without camera.json after one with it does not find the camera as staged "
              "(the detector is %s)" % detector_of(root), file=sys.stderr)
        return 1
    shutil.rmtree(os.path.join(scenario, "out"), ignore_errors=True)
    if os.path.exists(os.path.join(scenario, "rpc.sock")):
        os.remove(os.path.join(scenario, "rpc.sock"))

    log = open(os.path.join(work, "run.log"), "w")
    proc = subprocess.Popen([program], cwd=os.path.join(root, "app"), stdout=log, stderr=subprocess.STDOUT,
                            env=dict(os.environ, **recipe), stdin=subprocess.DEVNULL)
    failed = False
    try:
        snapshot = os.path.join(scenario, "out", "snap_1_0.jpg")
        if not wait_for("the relay and a first snapshot",
                        lambda: proc.poll() is not None or (os.path.exists(os.path.join(scenario, "rpc.sock"))
                                                            and os.path.exists(snapshot)), 180) \
                or proc.poll() is not None:
            print("Kestravo ended or gave no snapshot (status %s)" % proc.poll(), file=sys.stderr)
            return 1
        env = dict(os.environ, KV_RPC_SOCKET=os.path.join(scenario, "rpc.sock"))
        examples = readme_examples()
        if len(examples) < 3:
            print("the README has %d request examples" % len(examples), file=sys.stderr)
            return 1
        helped = rpc_help_examples()
        if len(helped) < 1:
            print("scripts/rpc --help gives no example", file=sys.stderr)
            return 1
        examples += helped
        for args, expected in examples:
            args = [a.replace("build/demo-root", root) for a in args]
            run = subprocess.run([os.path.join(TOP, "scripts", "rpc"), "--timeout", "60"] + args, cwd=work,
                                 env=env, capture_output=True, text=True, timeout=90)
            ok = run.returncode == (0 if expected else 1)
            if ok and not expected:
                ok = '"reason"' in run.stdout and '"service"' in run.stdout and '"method"' in run.stdout
            print("%s %s -> %s" % ("ok  " if ok else "FAIL", " ".join(args), run.stdout.replace("\n", " ")[:300]))
            failed |= not ok
        # A request line longer than the relay takes: it answers before it has read it all, and
        # the client prints that answer instead of dying on the relay's closed side.
        big = os.path.join(work, "big.jpg")
        with open(big, "wb") as f:
            f.write(b"\xff" * (20 << 20))
        run = subprocess.run([os.path.join(TOP, "scripts", "rpc"), "--timeout", "60", "--data-file", big, "encode",
                              "updateOverlayPictureByChannel", '{"Pictures": [{"Name": "TrafficParking_big.jpg"}]}'],
                             cwd=work, env=env, capture_output=True, text=True, timeout=120)
        ok = run.returncode == 1 and "request line too long" in run.stdout and "Broken pipe" not in run.stderr
        print("%s a 20 MB --data-file -> status %d, %s %s" % ("ok  " if ok else "FAIL", run.returncode,
                                                            run.stdout.replace("\n", " ")[:300], run.stderr[:300]))
        failed |= not ok
    finally:
        if not stop(proc):
            print("Kestravo did not stop within 60 s of SIGTERM", file=sys.stderr)
            failed = True
        log.close()
    if proc.returncode != 0:
        print("Kestravo ended with status %d" % proc.returncode, file=sys.stderr)
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
