#!/usr/bin/env python3
"""Counts the tests a ctest run passed and what it skipped: its own tests
(the tool checks) from its log, the GoogleTest tests inside each suite from
the suites' reports (REPORTS/*.xml, written by the suites the test programs
register), and the skips the checks wrote (REPORTS/skips/CHECK.txt, one line
`tool|input<TAB>WHAT<TAB>PART` each, see tests/tools/skips.py).

A skip is a check skipped as a whole (ctest's "Skipped"), a part of a check
that did not run, or a GoogleTest test skipped. Input absent on purpose (the
sample corpus) is allowed and named. A check that skipped because a program,
package or font install-deps.sh installs is missing, or that ctest shows
skipped without saying why, fails the count, as does a GoogleTest test
skipped because something "is not installed".

Usage: count-tests.py CTEST_LOG REPORTS_DIR; prints `PASSED SKIPPED` on its
last line and each skip on standard error; exits 1 when a tool was missing."""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

log, reports = sys.argv[1], sys.argv[2]
passed = 0
skipped_checks = []
with open(log, errors="replace") as f:
    for line in f:
        m = re.search(r"Test +#\d+: (\S+) .*(\bPassed\b|\*\*\*Skipped\b)", line)
        # Suites are named PROGRAM:SUITE; their tests are counted below.
        if m and ":" not in m.group(1):
            if m.group(2) == "Passed":
                passed += 1
            else:
                skipped_checks.append(m.group(1))

# What each check said it skipped.
said = {}
for path in sorted(glob.glob(os.path.join(reports, "skips", "*.txt"))):
    check = os.path.basename(path)[:-4]
    seen = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3 and parts[0] in ("tool", "input") and parts not in seen:
                seen.append(parts)
    if seen:
        said[check] = seen

missing, absent, gtest = [], [], []
for check, records in sorted(said.items()):
    for kind, what, part in records:
        (missing if kind == "tool" else absent).append("%s: %s: %s" % (check, what, part))
for check in skipped_checks:
    if check not in said:
        missing.append("%s: skipped without saying why" % check)

for path in glob.glob(reports + "/*.xml"):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        continue
    for case in root.iter("testcase"):
        skip = case.find("skipped")
        if skip is not None or case.get("result") == "skipped":
            message = (skip.get("message") if skip is not None else None) or ""
            line = "%s.%s: %s" % (case.get("classname"), case.get("name"), " ".join(message.split()))
            # The suites say "X is not installed" of a program or font they
            # need; their other reasons (no X server, the build's options,
            # an absent corpus) are named only.
            (missing if re.search(r"\bnot installed\b", message) else gtest).append(line)
        elif case.get("result", "completed") == "completed" and case.get("status", "run") == "run" \
                and case.find("failure") is None:
            passed += 1

# Each reason a check gave counts once (a check skipped as a whole gives
# one), and each GoogleTest test skipped.
skipped = len(missing) + len(absent) + len(gtest)
for line in absent:
    print("skipped (input absent) " + line, file=sys.stderr)
for line in sorted(gtest):
    print("skipped (GoogleTest) " + line, file=sys.stderr)
for line in missing:
    print("SKIPPED (missing tool) " + line, file=sys.stderr)
if missing:
    print("%d skip(s) for a missing tool: scripts/install-deps.sh installs every tool the checks use"
          % len(missing), file=sys.stderr)
print(passed, skipped)
sys.exit(1 if missing else 0)
