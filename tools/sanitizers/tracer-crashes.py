#!/usr/bin/env python3
"""Reads a ctest JUnit report and prints, as one ctest regular expression,
the failed tests whose only fault was LeakSanitizer's own tracer crashing
at exit. Exits 1, printing nothing, when any failed test failed otherwise
(a real fault: no second run), and 0 with an empty line when none failed.

Usage: tracer-crashes.py <junit.xml>
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

# What the runtime prints when its tracer, not the program, crashed.
TRACER_CRASH = re.compile(r"Tracer caught signal \d+|LeakSanitizer has encountered a fatal error")


def main() -> int:
    try:
        root = ElementTree.parse(sys.argv[1]).getroot()
    except (OSError, ElementTree.ParseError) as error:
        # No report: the build or ctest itself failed before the tests ran.
        print(f"tracer-crashes: no test report to read ({error})", file=sys.stderr)
        return 1
    crashed = []
    for case in root.iter("testcase"):
        if case.get("status") not in ("fail", "failed") and case.find("failure") is None:
            continue
        output = "".join(node.text or "" for node in case.iter() if node.tag in ("system-out", "failure"))
        name = case.get("name", "")
        if not TRACER_CRASH.search(output) or "ERROR: AddressSanitizer" in output \
                or "runtime error:" in output or re.search(r"^\[  FAILED  \]", output, re.M):
            print(f"tracer-crashes: {name} failed for a reason of its own", file=sys.stderr)
            return 1
        crashed.append(name)
    print("^(" + "|".join(re.escape(name) for name in crashed) + ")$" if crashed else "")
    return 0


if __name__ == "__main__":
    sys.exit(main())
