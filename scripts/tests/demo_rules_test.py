#!/usr/bin/env python3
"""scripts/demo plays the unpaced e2e scenario with its tripwire's "DetectLine" misspelt
"DetectLnie" and its "ObjectTypes" misspelt "ObjectTypse", a name the object-type table does not
hold after "Human" in the intrusion rule and the module's "Sensitivity" given again misspelt
"Sensitivty": its summary names, under "== rules", each unknown member (of the rule, of its
"Config", of the module) with the member it is closest to, the tripwire left out of the analysis
with the member that keeps it out and the intrusion rule refused for its object type; and it fails
with the program's status 1. With the tripwire's "DetectLine" of one point instead, the summary
lists the tripwire as refused (under "== rules" and in the exit report), the intrusion rule's
event still comes and the demo fails with the program's status 1. With a second module of the
object type "Person", the business fails with the one line that names the module and the name
(under "== rules", in the exit report and as the log's only new error line).

  demo_rules_test.py BUILD_DIR WORK_DIR
"""

import json
import os
import shutil
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

EXPECTED = [
    'unknown member: channel 0 rule "tripwire" (CrossLineDetection): Config: unknown member '
    '"DetectLnie" (the known member closest to it is "DetectLine"): no rule reads it',
    'not analysed: channel 0 rule "tripwire" (CrossLineDetection) is not analysed: DetectLine is '
    '[[0,0],[0,0]], the default of a rule not drawn',
    'refused: channel 0 rule "intrusion" (CrossRegionDetection): ObjectTypes[1] is "Person", not '
    'a name of the object-type table: the rule is refused and left out of the analysis',
    'unknown member: channel 0 rule "tripwire" (CrossLineDetection): unknown member "ObjectTypse" '
    '(the known member closest to it is "ObjectTypes"): no rule reads it',
    'unknown member: channel 0 Module[0] (Human): unknown member "Sensitivty" (the known member '
    'closest to it is "Sensitivity"): no module reads it',
]


def main(build, work):
    scenario = os.path.join(work, "misspelt")
    root = os.path.join(work, "demo-root")
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(os.path.join(TOP, "scenarios", "e2e"), scenario)
    path = os.path.join(scenario, "platform.json")
    doc = json.load(open(path))
    rules = doc["businesses"][0]["config"]["Rule"]
    tripwire, intrusion = rules[0], rules[1]
    assert tripwire["Name"] == "tripwire" and intrusion["Name"] == "intrusion"
    tripwire["Config"]["DetectLnie"] = tripwire["Config"].pop("DetectLine")
    tripwire["ObjectTypse"] = tripwire.pop("ObjectTypes", ["Human"])
    intrusion["ObjectTypes"] = ["Human", "Person"]
    modules = doc["businesses"][0]["config"]["Module"]
    modules[0]["Sensitivty"] = modules[0]["Sensitivity"]
    json.dump(doc, open(path, "w"), indent=2)

    env = dict(os.environ, KV_BUILD_DIR=build, KV_DEMO_ROOT=root)
    demo = subprocess.run([os.path.join(TOP, "scripts", "demo"), "--no-build", "--until-played",
                           scenario], env=env, capture_output=True, text=True, timeout=240,
                          stdin=subprocess.DEVNULL)
    out = demo.stdout
    problems = []
    if demo.returncode != 1:
        problems.append("demo ended with status %d, not 1: %s" % (demo.returncode,
                                                                  demo.stderr[-2000:]))
    lines = out.splitlines()
    try:
        start = lines.index("== rules (as the program took them)")
    except ValueError:
        start = None
        problems.append("no \"== rules\" section")
    section = []
    if start is not None:
        for line in lines[start + 1:]:
            if not line.startswith("  "):
                break
            section.append(line.strip())
    if section[:1] != ["3 rule(s) not analysed as configured:"]:
        problems.append("the section does not count the 2 rules and the module: %r" % section[:1])
    for want in EXPECTED:
        if want not in section:
            problems.append("the section lacks: %s" % want)
    failed = "demo: FAILED: Kestravo ended with status 1 (see %s/run.log)" % root
    if not lines or lines[-1] != failed:
        problems.append("the last line is %r" % (lines[-1] if lines else ""))
    short_out = ""
    if not problems:
        short_out = short_line(build, work, problems)
    if not problems:
        short_out = module_type(build, work, problems)
    for p in problems:
        print("demo_rules_test: " + p, file=sys.stderr)
    if problems:
        print(out[-6000:])
        print(short_out[-6000:])
    print("demo_rules_test: %s" % ("ok" if not problems else "%d problem(s)" % len(problems)))
    return 1 if problems else 0


def short_line(build, work, problems):
    """The e2e scenario with the tripwire's line of one point: its output, problems added."""
    scenario = os.path.join(work, "short-line")
    root = os.path.join(work, "demo-root-short")
    shutil.copytree(os.path.join(TOP, "scenarios", "e2e"), scenario)
    path = os.path.join(scenario, "platform.json")
    doc = json.load(open(path))
    tripwire = doc["businesses"][0]["config"]["Rule"][0]
    assert tripwire["Name"] == "tripwire"
    tripwire["Config"]["DetectLine"] = [[100, 100]]
    json.dump(doc, open(path, "w"), indent=2)
    env = dict(os.environ, KV_BUILD_DIR=build, KV_DEMO_ROOT=root)
    demo = subprocess.run([os.path.join(TOP, "scripts", "demo"), "--no-build", "--until-played",
                           scenario], env=env, capture_output=True, text=True, timeout=240,
                          stdin=subprocess.DEVNULL)
    out = demo.stdout
    lines = [l.strip() for l in out.splitlines()]
    refused = ('channel 0 rule "tripwire" (CrossLineDetection): DetectLine is [[100,100]], not a '
               'line of at least 2 points [x, y] of the 0..8191 grid: the rule is refused and left '
               'out of the analysis')
    if demo.returncode != 1:
        problems.append("the demo of the short line ended with status %d, not 1" % demo.returncode)
    if "1 rule(s) not analysed as configured:" not in lines or "refused: " + refused not in lines:
        problems.append("the short line's \"== rules\" does not list the tripwire as refused")
    if "refused by the business: " + refused not in lines:
        problems.append("the short line's exit report does not list the refusal")
    if not any("businesses failed 0, clean False, status 1" in l for l in lines):
        problems.append("the short line's exit report is not: no business failed, not clean")
    events = [l for l in lines if l.startswith("CrossLineDetection") or
              l.startswith("CrossRegionDetection")]
    if len(events) != 1 or not events[0].startswith("CrossRegionDetection   Start  rule intrusion"):
        problems.append("the short line's run does not raise the intrusion rule's event only: %r"
                        % events)
    if not lines or lines[-1] != "demo: FAILED: Kestravo ended with status 1 (see %s/run.log)" % root:
        problems.append("the short line's last line is %r" % (lines[-1] if lines else ""))
    return out


def module_type(build, work, problems):
    """The e2e scenario with a second module of the object type "Person": its output, problems
    added."""
    scenario = os.path.join(work, "module-type")
    root = os.path.join(work, "demo-root-module")
    shutil.copytree(os.path.join(TOP, "scenarios", "e2e"), scenario)
    path = os.path.join(scenario, "platform.json")
    doc = json.load(open(path))
    doc["businesses"][0]["config"]["Module"].append({"ObjectType": "Person"})
    json.dump(doc, open(path, "w"), indent=2)
    env = dict(os.environ, KV_BUILD_DIR=build, KV_DEMO_ROOT=root)
    demo = subprocess.run([os.path.join(TOP, "scripts", "demo"), "--no-build", "--until-played",
                           scenario], env=env, capture_output=True, text=True, timeout=240,
                          stdin=subprocess.DEVNULL)
    out = demo.stdout
    lines = [l.strip() for l in out.splitlines()]
    refused = ('channel 0 Module[1] (Person): ObjectType is "Person", not a name of the '
               'object-type table: the configuration is refused')
    if demo.returncode != 1:
        problems.append("the demo of the Person module ended with status %d, not 1"
                        % demo.returncode)
    if "1 rule(s) not analysed as configured:" not in lines or "refused: " + refused not in lines:
        problems.append("the Person module's \"== rules\" does not list the module as refused")
    if "refused by the business: " + refused not in lines:
        problems.append("the Person module's exit report does not list the refusal")
    if not any("businesses failed 1, clean False, status 1" in l for l in lines):
        problems.append("the Person module's exit report is not: the business failed")
    # The refusal is the run's one new error line: no bare lookup line names the name before it.
    new = [l for l in lines if l.startswith("NEW: ")]
    if len(new) != 1 or not new[0].endswith("apperror " + refused):
        problems.append("the Person module's new error lines are not its refusal alone: %r" % new)
    return out


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
