#!/usr/bin/env python3
"""The choice of what CI runs again after the AddressSanitizer run
(tools/sanitizers/tracer-crashes.py): only tests whose one fault was
LeakSanitizer's tracer crashing at exit, and nothing at all when any test
failed otherwise or there is no report to read. Each case is a small ctest
JUnit report; the script's exit status and what it prints are checked.

Usage: tracer_crashes_test.py <path of tracer-crashes.py>
"""
import os
import subprocess
import sys
import tempfile
import unittest
from xml.sax.saxutils import escape

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "..", "tools", "sanitizers", "tracer-crashes.py")

TRACER_CRASH = ("Tracer caught signal 11: addr=0x100000080 pc=0x7f8cee2e80f0 sp=0x7f8ceaffed10\n"
                "==642==LeakSanitizer has encountered a fatal error.\n"
                "==642==HINT: For debugging, try setting environment variable "
                "LSAN_OPTIONS=verbosity=1:log_threads=1\n")
PASSED = "[==========] 3 tests from 1 test suite ran. (12 ms total)\n[  PASSED  ] 3 tests.\n"
GTEST_FAILURE = ("../tests/engine/core/LogTest.cpp:135: Failure\nExpected equality of these values:\n"
                 "[  FAILED  ] Log.LevelDoesNotChangeTheLine (0 ms)\n")
ASAN_REPORT = ("==77==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n"
               "READ of size 4 at 0x602000000010 thread T0\n")
UBSAN_REPORT = "../engine/core/Maths.cpp:41:12: runtime error: signed integer overflow\n"


def report(*cases):
    """A ctest JUnit report of (name, failed, output) cases, as ctest
    --output-junit writes it."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             f'<testsuite name="build-asan" tests="{len(cases)}" '
             f'failures="{sum(1 for _, failed, _ in cases if failed)}" disabled="0" skipped="0">']
    for name, failed, output in cases:
        lines.append(f'\t<testcase name="{name}" classname="{name}" time="0.5" '
                     f'status="{"fail" if failed else "run"}">')
        if failed:
            lines.append('\t\t<failure message=""/>')
        lines.append(f"\t\t<system-out>{escape(output)}</system-out>")
        lines.append("\t</testcase>")
    lines.append("</testsuite>")
    return "\n".join(lines) + "\n"


# (what the case shows, the report's text or None for no file, exit status,
# what is printed on standard output, a text standard error must hold).
CASES = [
    ("only a tracer crash: run it again",
     report(("engine_core_LogTest.Log.A", False, PASSED),
            ("engine_app_MainThreadGLTest.MainThread.OpensTheWindow", True, PASSED + TRACER_CRASH)),
     0, "^(engine_app_MainThreadGLTest\\.MainThread\\.OpensTheWindow)$\n", ""),
    ("tracer crashes only, in two tests: both again",
     report(("game_shell_RouteViewGLTest.RouteView.Draws/0", True, TRACER_CRASH),
            ("engine_core_LogTest.Log.A", False, PASSED),
            ("game_screens_ScreenShotsGLTest.Shots.All", True, PASSED + TRACER_CRASH)),
     0, "^(game_shell_RouteViewGLTest\\.RouteView\\.Draws/0|game_screens_ScreenShotsGLTest\\.Shots\\.All)$\n", ""),
    ("a gtest failure",
     report(("engine_core_LogTest.Log.LevelDoesNotChangeTheLine", True, GTEST_FAILURE)),
     1, "", "engine_core_LogTest.Log.LevelDoesNotChangeTheLine failed for a reason of its own"),
    ("an AddressSanitizer report",
     report(("engine_core_FilesTest.Files.Reads", True, ASAN_REPORT)),
     1, "", "engine_core_FilesTest.Files.Reads failed for a reason of its own"),
    ("a runtime error",
     report(("engine_core_MathsTest.Maths.Adds", True, UBSAN_REPORT)),
     1, "", "engine_core_MathsTest.Maths.Adds failed for a reason of its own"),
    ("a failure that says nothing (a time-out)",
     report(("engine_app_EngineThreadTest.Engine.Stops", True, "")),
     1, "", "engine_app_EngineThreadTest.Engine.Stops failed for a reason of its own"),
    ("a tracer crash beside a gtest failure in one test",
     report(("engine_core_LogTest.Log.LevelDoesNotChangeTheLine", True, GTEST_FAILURE + TRACER_CRASH)),
     1, "", "engine_core_LogTest.Log.LevelDoesNotChangeTheLine failed for a reason of its own"),
    ("a tracer crash beside an AddressSanitizer report in one test",
     report(("engine_core_FilesTest.Files.Reads", True, ASAN_REPORT + TRACER_CRASH)),
     1, "", "engine_core_FilesTest.Files.Reads failed for a reason of its own"),
    ("a tracer crash beside a runtime error in one test",
     report(("engine_core_MathsTest.Maths.Adds", True, UBSAN_REPORT + TRACER_CRASH)),
     1, "", "engine_core_MathsTest.Maths.Adds failed for a reason of its own"),
    ("a tracer crash in one test, a real fault in another",
     report(("engine_app_MainThreadGLTest.MainThread.OpensTheWindow", True, TRACER_CRASH),
            ("engine_core_FilesTest.Files.Reads", True, ASAN_REPORT)),
     1, "", "engine_core_FilesTest.Files.Reads failed for a reason of its own"),
    ("no failures",
     report(("engine_core_LogTest.Log.A", False, PASSED), ("engine_core_LogTest.Log.B", False, PASSED)),
     0, "\n", ""),
    ("no report", None, 1, "", "no test report to read"),
    ("a broken report", '<?xml version="1.0"?>\n<testsuite>\n\t<testcase name="a" status="fail">\n', 1, "",
     "no test report to read"),
]


class TracerCrashesTest(unittest.TestCase):
    def test_runs_again_only_tests_whose_one_fault_was_a_tracer_crash(self):
        for what, text, status, printed, said in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "ctest-junit.xml")
                if text is not None:
                    with open(path, "w", encoding="utf-8") as out:
                        out.write(text)
                run = subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertEqual(run.stdout, printed)
                self.assertIn(said, run.stderr)
                if not said:
                    self.assertEqual(run.stderr, "")


if __name__ == "__main__":
    unittest.main()
