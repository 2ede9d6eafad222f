"""The command line as the build runs it: generate with references, dump, and failing builds."""

import os
import subprocess
import sys
import tempfile
import unittest

from abcgen_testing import TOOL, fixture


def run(*args):
    return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(text)
        return self.path(name)

    def generate_events(self, decls):
        return run("generate", "--name", "events", "--ref", "core", fixture("core.asd"),
                   "--decls", decls, "--emit", f"abc={self.path('events.abc')}",
                   "--emit", f"listing={self.path('events.txt')}")

    def test_generate_then_dump_gives_the_expected_text(self):
        result = self.generate_events(fixture("events.asd"))
        self.assertEqual((0, ""), (result.returncode, result.stderr))
        dumped = run("dump", self.path("events.abc"))
        self.assertEqual(0, dumped.returncode, dumped.stderr)
        with open(fixture("events.dump.txt"), encoding="utf-8") as f:
            self.assertEqual(f.read(), dumped.stdout)
        with open(fixture("events.listing.txt"), encoding="utf-8") as f, open(self.path("events.txt")) as g:
            self.assertEqual(f.read(), g.read())

    def test_pinned_fact_faults_fail_the_generation_and_name_the_declaration(self):
        with open(fixture("events.asd"), encoding="utf-8") as f:
            text = f.read()
        cases = (  # (edit of the fixture, text that opens the faulty declaration, words)
            (("public class EventDispatcher implements", "@index(0)\n    public class EventDispatcher implements"),
             '[native(cls="EventDispatcherClass"',
             "class zinth.events.EventDispatcher and class zinth.events.IEventDispatcher"),
            (("@disp(2) public native function addEventListener", "@disp(5) public native function addEventListener"),
             "@disp(5)", "method addEventListener drifted: its dispatch id is 2, pinned 5"),
            (("@slot(2) private var count:int;", "@slot(1) private var count:int;"), "@slot(1)",
             "slot private(zinth.events:EventDispatcher)::count drifted: its slot number is 2, pinned 1"),
            (("@block(classes=5,", "@block(classes=6,"), "@block", "block events drifted: it has classes=5, pinned 6"),
        )
        for (old, new), anchor, words in cases:
            with self.subTest(words=words):
                self.assertIn(old, text)
                edited = text.replace(old, new, 1)
                line = edited[:edited.index(anchor)].count("\n") + 1
                decls = self.write("edited.asd", edited)
                result = self.generate_events(decls)
                self.assertEqual(1, result.returncode)
                self.assertIn(f"{decls}:{line}: {words}", result.stderr)
                self.assertFalse(os.path.exists(self.path("events.abc")), "no output after a failure")

    def test_dump_reports_a_damaged_block(self):
        self.assertEqual(0, self.generate_events(fixture("events.asd")).returncode)
        with open(self.path("events.abc"), "rb") as f:
            data = f.read()
        with open(self.path("cut.abc"), "wb") as f:
            f.write(data[:len(data) // 2])
        result = run("dump", self.path("cut.abc"))
        self.assertEqual(1, result.returncode)
        self.assertIn("cut.abc", result.stderr)

    def test_an_emitter_named_twice_writes_its_parts(self):
        paths = [self.path(f"events.patterns.{k}.cpp") for k in (1, 2)]
        result = run("generate", "--name", "events", "--ref", "core", fixture("core.asd"),
                     "--decls", fixture("events.asd"), "--emit", f"patterns={self.path('whole.cpp')}",
                     *sum((["--emit", f"entries={p}"] for p in paths), []))
        self.assertEqual((0, ""), (result.returncode, result.stderr))
        texts = []
        for p in paths:
            with open(p, encoding="utf-8") as f:
                texts.append(f.read())
        self.assertTrue(all(" generated::entry" in t for t in texts), "each part holds adapters")
        result = run("generate", "--name", "events", "--ref", "core", fixture("core.asd"),
                     "--decls", fixture("events.asd"), "--emit", f"descriptor={self.path('a.cpp')}",
                     "--emit", f"descriptor={self.path('b.cpp')}")
        self.assertNotEqual(0, result.returncode)
        self.assertIn("emitter descriptor writes one file", result.stderr)

    def test_unknown_emitter_is_refused(self):
        result = run("generate", "--name", "x", "--decls", fixture("core.asd"), "--emit", "nosuch=out")
        self.assertNotEqual(0, result.returncode)
        self.assertIn("--emit takes NAME=PATH", result.stderr)


if __name__ == "__main__":
    unittest.main()
