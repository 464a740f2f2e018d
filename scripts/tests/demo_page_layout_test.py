#!/usr/bin/env python3
"""scripts/demo-page on a small out/ folder made here: the page names the scenario and the date of
the run, gives the figures before the cards, orders the cards by the events' times (snapshots and
notifications mixed), heads each card with what changed (the parking spaces that changed), offers a
filter by rule and links the snapshot's copy without overlay; the page of a failed run says why,
beside its exit report.

  demo_page_layout_test.py WORK_DIR
"""

import html
import json
import os
import re
import shutil
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def event(code, rule, utc, ms, frame, **data):
    d = {"Name": rule, "UTC": utc, "UTCMS": ms, "FrameSequence": frame}
    d.update(data)
    return {"Code": code, "Action": "Start", "Data": d}


def snapshot_line(number, events, pictures):
    info = {"Channel": 0, "Event": {"Events": events}}
    return {"number": number, "doc": [{"NormalInfo": [info]}], "pictures": pictures, "overlaid": pictures}


def main(work):
    shutil.rmtree(work, ignore_errors=True)
    out = os.path.join(work, "root", "scenario", "out")
    os.makedirs(out)
    line = event("CrossLineDetection", "tripwire", 1800000000, 500, 110, Direction="RightToLeft",
                 Object={"ObjectType": "Human", "ObjectID": 2})
    region = event("CrossRegionDetection", "zone", 1800000001, 0, 140)
    parking = event("ParkingStatusChangeDetection", "row A", 1800000000, 100, 100, ParkingStatus=[
        {"ID": 1, "Name": "A1", "ParkedNumber": 1, "ChangeStatus": 0},
        {"ID": 2, "Name": "A2", "ParkedNumber": 0, "ChangeStatus": 1}])
    with open(os.path.join(out, "snapshots.jsonl"), "w") as f:
        f.write(json.dumps(snapshot_line(1, [region], ["snap_2_0.jpg"])) + "\n")
        f.write(json.dumps(snapshot_line(2, [line], ["snap_1_0.jpg"])) + "\n")
    with open(os.path.join(out, "events.jsonl"), "w") as f:
        f.write(json.dumps({"channel": 0, "doc": {"Event": [parking]}}) + "\n")
    for name in ("snap_1_0.jpg", "snap_1_0_clean.jpg", "snap_2_0.jpg"):
        open(os.path.join(out, name), "wb").close()
    with open(os.path.join(out, "exit.json"), "w") as f:
        json.dump({"channels": [], "clean": True, "status": 0}, f)

    run = subprocess.run([os.path.join(TOP, "scripts", "demo-page"), "--root", os.path.join(work, "root"),
                          "--status", "0", "--scenario", "plaza <by eye>"], capture_output=True, text=True,
                         timeout=60)
    if run.returncode != 0:
        print(run.stdout, run.stderr, file=sys.stderr)
        return 1
    page = open(os.path.join(out, "index.html"), encoding="utf-8").read()
    problems = []
    if "<h1>Kestravo on the simulated camera: plaza &lt;by eye&gt;</h1>" not in page:
        problems.append("the heading does not name the scenario (escaped)")
    if not re.search(r"Run ended \d{4}-\d\d-\d\d \d\d:\d\d:\d\d", page):
        problems.append("the page gives no date of the run")
    first_card = page.find('class="card')
    if not (0 < page.find('id="figures"') < first_card and 0 < page.find('id="exit-report"') < first_card):
        problems.append("the figures and the exit report do not come before the cards")
    # File order: event-1 the region (snapshot 1), event-2 the line (snapshot 2), event-3 the parking
    # notification; time order: parking, line, region.
    order = re.findall(r'<div class="card r\d+" id="(event-\d+)">', page)
    if order != ["event-3", "event-2", "event-1"]:
        problems.append("cards not in time order: %s" % order)
    changes = re.findall(r'<p class="change">([^<]*)</p>', page)
    if len(changes) != 3 or changes[0] != "space A2: a car left (0 parked)" or "RightToLeft" not in changes[1]:
        problems.append("the cards do not say what changed: %s" % changes)
    if len(re.findall(r'<input type="radio" name="rule"', page)) != 4:
        problems.append("no filter with 'all' and one choice per rule")
    for i in (1, 2, 3):
        if ("#f%d:checked ~ .cards .card:not(.r%d)" % (i, i)) not in page:
            problems.append("the filter of rule %d hides nothing" % i)
    if page.count('href="snap_1_0_clean.jpg"') != 1 or "_clean.jpg" in page.replace("snap_1_0_clean.jpg", ""):
        problems.append("the copy without overlay is not linked, or a copy that does not exist is")
    if 'id="failure"' in page:
        problems.append("a clean run's page says why it failed")
    problems += failed_run(work)
    problems += rule_left_out_run(work)
    for p in problems:
        print("demo_page_layout: " + p, file=sys.stderr)
    return 1 if problems else 0


def failed_run(work):
    """The page of a run whose business was refused: the exit report says not clean with the
    status, and the page says why with the refusal's line and the platform's, not the error lines
    a clean run writes too."""
    root = os.path.join(work, "failed")
    out = os.path.join(root, "scenario", "out")
    os.makedirs(out)
    with open(os.path.join(out, "exit.json"), "w") as f:
        json.dump({"channels": [], "failedBusinesses": 1, "clean": False, "status": 1}, f)
    refusal = ('[02:54:45 error IntelliApp 2089 AnalyserAdapter.cpp:132]apperror channel 0 Module[0] (Human): '
               'DetectRegion[1] is [1e+308,-1e+308], not a point [x, y] of the 0..8191 grid: the configuration '
               'is refused')
    platform = "stand-in platform: error: business Normal of channel 0 was not started (start answered false)"
    log = os.path.join(root, "run.log")
    with open(log, "w") as f:
        f.write("[02:54:44 info IntelliApp 2089 main.cpp:1]start\n"
                "[02:54:44 error IntelliApp 2089 Locales.cpp:9]apperror get console failed\n"
                + refusal + "\n" + platform + "\n")
    run = subprocess.run([os.path.join(TOP, "scripts", "demo-page"), "--root", root, "--status", "1",
                          "--log", log], capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        return ["the page of a failed run is not written: %s %s" % (run.stdout, run.stderr)]
    page = open(os.path.join(out, "index.html"), encoding="utf-8").read()
    problems = []
    if "<tr><th>clean</th><td>false</td></tr>" not in page or "<tr><th>status</th><td>1</td></tr>" not in page:
        problems.append("the failed run's exit report does not say not clean and status 1")
    why = page.split('<ul id="failure">', 1)[-1].split("</ul>", 1)[0] if 'id="failure"' in page else ""
    if html.escape(refusal) not in why or html.escape(platform) not in why:
        problems.append("the failed run's page does not say why: %r" % why[:500])
    if "get console failed" in why:
        problems.append("the failed run's page gives a line that a clean run writes as its why")
    return problems


def rule_left_out_run(work):
    """The page of a run whose business left a refused rule out and ran the others: the exit report
    lists the refusal beside not clean and the status, and the page says why with the refusal's
    line."""
    root = os.path.join(work, "rule-left-out")
    out = os.path.join(root, "scenario", "out")
    os.makedirs(out)
    why = ('channel 0 rule "tripwire" (CrossLineDetection): DetectLine is [[100,100]], not a line of at '
           'least 2 points [x, y] of the 0..8191 grid: the rule is refused and left out of the analysis')
    with open(os.path.join(out, "exit.json"), "w") as f:
        json.dump({"channels": [], "failedBusinesses": 0, "refusals": [why], "clean": False, "status": 1}, f)
    refusal = "[02:54:45 error IntelliApp 2089 AnalyserAdapter.cpp:124]apperror " + why
    log = os.path.join(root, "run.log")
    with open(log, "w") as f:
        f.write("[02:54:44 info IntelliApp 2089 main.cpp:1]start\n" + refusal + "\n")
    run = subprocess.run([os.path.join(TOP, "scripts", "demo-page"), "--root", root, "--status", "1",
                          "--log", log], capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        return ["the page of a run with a rule left out is not written: %s %s" % (run.stdout, run.stderr)]
    page = open(os.path.join(out, "index.html"), encoding="utf-8").read()
    problems = []
    if "<tr><th>refusals</th><td>%s</td></tr>" % html.escape(why) not in page:
        problems.append("the exit report of a run with a rule left out does not list the refusal")
    failure = page.split('<ul id="failure">', 1)[-1].split("</ul>", 1)[0] if 'id="failure"' in page else ""
    if html.escape(refusal) not in failure:
        problems.append("the page of a run with a rule left out does not say why: %r" % failure[:500])
    return problems


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(os.path.abspath(sys.argv[1])))
