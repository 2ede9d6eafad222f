"""The failure digest finds a failed case inside a long test log."""
import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "testlog"))
import failure_digest  # noqa: E402


def block(index, total, name, output, passed):
    return (
        f"{index}/{total} Testing: {name}\n"
        f"{index}/{total} Test: {name}\n"
        f'Command: "/bin/{name}"\n'
        "Output:\n"
        + "-" * 58 + "\n"
        + "".join(line + "\n" for line in output)
        + "<end of output>\n"
        "Test time =   1.00 sec\n"
        + "-" * 58 + "\n"
        + ("Test Passed.\n" if passed else "Test Failed.\n")
        + "-" * 58 + "\n\n"
    )


def passing_cases(count, prefix):
    lines = []
    for k in range(count):
        lines += [f"[ RUN      ] {prefix}.Case{k}", f"[       OK ] {prefix}.Case{k} (1 ms)"]
    return lines


class Digest(unittest.TestCase):
    def run_digest(self, blocks, failed, limit=None):
        with tempfile.TemporaryDirectory() as build:
            folder = os.path.join(build, "Testing", "Temporary")
            os.makedirs(folder)
            with open(os.path.join(folder, "LastTest.log"), "w", encoding="utf-8") as f:
                f.write("Start testing: now\n" + "-" * 58 + "\n" + "".join(blocks))
            if failed is not None:
                with open(os.path.join(folder, "LastTestsFailed.log"), "w", encoding="utf-8") as f:
                    f.write("".join(f"{n}:{name}\n" for n, name in failed))
            out = io.StringIO()
            args = [build] + (["--lines", str(limit)] if limit else [])
            with redirect_stdout(out):
                status = failure_digest.main(args)
            return status, out.getvalue()

    def test_a_failure_deep_inside_a_long_log_is_printed_with_its_message(self):
        failing = (
            passing_cases(50000, "Early")
            + ["[ RUN      ] Streams.Flaky", "x.cpp:12: Failure", "Expected equality of these values:",
               "  codes.size()", "    Which is: 3", "  2u", "[  FAILED  ] Streams.Flaky (5 ms)"]
            + passing_cases(50000, "Late")
            + ["[==========] 100001 tests ran.", "[  FAILED  ] 1 test, listed below:",
               "[  FAILED  ] Streams.Flaky"]
        )
        blocks = [
            block(1, 3, "test_other", ["x.cpp:1: Failure", "never printed"], True),
            block(2, 3, "test_streams", failing, False),
            block(3, 3, "test_last", passing_cases(3, "L"), True),
        ]
        status, text = self.run_digest(blocks, [(2, "test_streams")])
        self.assertEqual(status, 0)
        self.assertIn("failed test(s): test_streams", text)
        for expected in ("x.cpp:12: Failure", "    Which is: 3", "[  FAILED  ] Streams.Flaky (5 ms)",
                         "[  FAILED  ] 1 test, listed below:"):
            self.assertIn(expected, text)
        # Neither the passing cases nor another test's output.
        self.assertNotIn("Early.Case7", text)
        self.assertNotIn("never printed", text)
        self.assertLess(len(text.splitlines()), 60)

    def test_sanitizer_reports_crashes_and_the_tail_are_kept_and_the_length_bounded(self):
        rows = [
            # (output lines, lines that must be in the digest)
            (["a", "==41==ERROR: AddressSanitizer: heap-use-after-free on address 0x1", "    #0 0x2 in f x.cpp:3",
              "b"] + ["filler"] * 40 + ["SUMMARY: AddressSanitizer: heap-use-after-free x.cpp:3 in f"],
             ["==41==ERROR: AddressSanitizer: heap-use-after-free on address 0x1", "    #0 0x2 in f x.cpp:3",
              "SUMMARY: AddressSanitizer: heap-use-after-free x.cpp:3 in f"]),
            (["[ RUN      ] A.B"] + ["step"] * 30 + ["the last words"],
             ["the last words"]),
            (["y.cpp:9:3: runtime error: signed integer overflow", "next"], ["y.cpp:9:3: runtime error: signed integer overflow"]),
        ]
        for output, expected in rows:
            _, text = self.run_digest([block(1, 1, "t", output, False)], [(1, "t")])
            for line in expected:
                self.assertIn(line, text, output[:2])
        many = []
        for k in range(500):
            many += [f"f{k}.cpp:1: Failure", "message"]
        _, text = self.run_digest([block(1, 1, "t", many, False)], [(1, "t")], limit=40)
        body = text.splitlines()[2:]
        self.assertLessEqual(len(body), 40)
        self.assertIn("f0.cpp:1: Failure", text)
        self.assertIn("f499.cpp:1: Failure", text)
        self.assertTrue(any("left out" in line for line in body))

    def test_nothing_is_printed_without_failed_tests(self):
        for failed in (None, []):
            status, text = self.run_digest([block(1, 1, "t", ["x.cpp:1: Failure"], True)], failed)
            self.assertEqual((status, text), (0, ""))

    def test_a_failed_test_without_recorded_output_is_named(self):
        _, text = self.run_digest([block(1, 1, "t", ["ok"], True)], [(7, "gone")])
        self.assertIn("--- gone", text)
        self.assertIn("no output recorded", text)


if __name__ == "__main__":
    unittest.main()
