#!/usr/bin/env python3
"""Counts the tests a ctest run passed: its own tests (the tool checks) from
its log, and the GoogleTest tests inside each suite from the suites' reports
(REPORTS/*.xml, written by the suites the test programs register).

Usage: count-tests.py CTEST_LOG REPORTS_DIR; prints the number passed."""
import glob
import re
import sys
import xml.etree.ElementTree as ET

log, reports = sys.argv[1], sys.argv[2]
passed = 0
with open(log, errors="replace") as f:
    for line in f:
        m = re.search(r"Test +#\d+: (\S+) .*\bPassed\b", line)
        # Suites are named PROGRAM:SUITE; their tests are counted below.
        if m and ":" not in m.group(1):
            passed += 1
for path in glob.glob(reports + "/*.xml"):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        continue
    for case in root.iter("testcase"):
        if case.get("result", "completed") == "completed" and case.get("status", "run") == "run" \
                and case.find("failure") is None:
            passed += 1
print(passed)
