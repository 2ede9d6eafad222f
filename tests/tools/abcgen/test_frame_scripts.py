"""Frame-script registration (`@frameScripts`): the generated constructor of a timeline class
against its golden text and the facts it must carry, the faults that stop the generation,
and the block facts that pin a whole block (`@pinned`, `interfaceFunctions`)."""

import re
import unittest

import abcgen_testing  # noqa: F401
from abcgen_testing import check_expected, fixture, lay_out
from abcgen.emitters import EMITTERS
from abcgen.emitters.uses import block_uses
from abcgen.errors import LayoutFault
from abcgen.framescripts import frame_methods, registration_trait
from abcgen.layout import layout_blocks
from abcgen.parser import parse_file, parse_text


def frames_block(text=None):
    core = [parse_file(fixture("core.asd"))]
    frames = [parse_text(text, "frames.asd") if text is not None else parse_file(fixture("frames.asd"))]
    return layout_blocks([("core", core), ("frames", frames)])[-1]


def fixture_text():
    with open(fixture("frames.asd"), encoding="utf-8") as f:
        return f.read()


def class_named(block, name):
    return next(c for c in block.classes if c.name.name == name)


def body_of(text, cls):
    match = re.search(rf"^::tolvane::Atom {cls}::iinit\(.*?^}}$", text, re.M | re.S)
    return match.group(0)


class GoldenTest(unittest.TestCase):
    def test_the_fixture_gives_the_checked_in_texts(self):
        block = frames_block()
        for name in ("patterns", "ids"):
            with self.subTest(emitter=name):
                check_expected(self, f"frames.{name}.txt", EMITTERS[name].emit(block))

    def test_the_same_declarations_give_the_same_text(self):
        self.assertEqual(EMITTERS["patterns"].emit(frames_block()), EMITTERS["patterns"].emit(frames_block()))


class RegistrationTest(unittest.TestCase):
    def setUp(self):
        self.block = frames_block()
        self.text = EMITTERS["patterns"].emit(self.block)

    def test_frames_ascend_with_their_zero_based_indices_and_the_bound_methods_records(self):
        uses = block_uses(self.block)
        for cls, frames in (("Intro", [1, 7, 30]), ("Outro", [120])):
            with self.subTest(cls=cls):
                model = class_named(self.block, cls)
                self.assertEqual([n for n, _ in frame_methods(model)], frames)
                body = body_of(self.text, cls)
                indices = re.search(r"kFrameIndices\[(\d+)\] = \{([^}]*)\}", body)
                self.assertEqual(int(indices.group(1)), len(frames))
                self.assertEqual([int(x) for x in indices.group(2).split(", ")], [n - 1 for n in frames])
                # The records the body reads: one per frame method, its own name (the package's
                # internal namespace), consecutive from the first.
                ids = uses.method(model.iinit).generated
                first = int(re.search(r"multinameCells\[(\d+)\]", body).group(1))
                self.assertEqual(ids, list(range(first, first + len(frames))))
                self.assertEqual([uses.multinames[i][1].value for i in ids],
                                 [t.name for _, t in frame_methods(model)])
                self.assertTrue(all(uses.multinames[i][1].value.ns.kind == "internal" for i in ids))
                self.assertIn(f"uint64_t args[{1 + 2 * len(frames)}];", body)
                self.assertIn(f"(callee, {2 * len(frames)}, args);", body)

    def test_the_call_goes_through_the_receivers_own_table_at_the_registration_methods_id(self):
        trait = registration_trait(class_named(self.block, "Intro"))
        self.assertEqual(trait.name.name, "addFrameScript")
        for cls in ("Intro", "Outro"):
            self.assertIn(f"self->vtable->methodEnv({trait.disp_id} - 1)", body_of(self.text, cls))

    def test_slots_get_their_initial_values_before_the_base_constructor_runs(self):
        body = body_of(self.text, "Intro")
        model = class_named(self.block, "Intro")
        slot = {t.name.name: t.slot_id - 1 for t in model.instance.traits if t.is_slot}
        stores = re.findall(r"storeSlotFromAtom\((\d+), ([^;]*)\);", body)
        self.assertEqual([int(i) for i, _ in stores], [slot["title"], slot["level"], slot["count"], slot["anything"]])
        values = dict((int(i), v) for i, v in stores)
        self.assertIn("getString", values[slot["title"]])
        self.assertIn("quiet_NaN", values[slot["level"]])
        self.assertIn("integerToAtom(3)", values[slot["count"]])
        self.assertIn("kUndefinedAtom", values[slot["anything"]])
        # The object slot keeps the zeroed null; the base constructor runs after the stores,
        # the frame methods are read after it.
        self.assertNotIn(f"storeSlotFromAtom({slot['child']},", body)
        base = body.index("Clip::iinit(self")
        self.assertLess(body.rindex("storeSlotFromAtom"), base)
        self.assertLess(base, body.index("aotGetPropertyOfAtom"))
        # A subclass of a class of the block calls that class's constructor.
        self.assertIn("Intro::iinit(self", body_of(self.text, "Outro"))


class FaultTest(unittest.TestCase):
    CASES = [
        ("no frame method", "function frame120();", "function scene120();", "declares no frame method"),
        ("a frame method with a parameter", "function frame7();", "function frame7(n:int);", "takes arguments"),
        ("frame methods out of order", "function frame7();\n        function frame30();",
         "function frame30();\n        function frame7();", "ascending frame order"),
        ("no registration method in the bases", "public function addFrameScript(...rest):void;",
         "public function addScript(...rest):void;", "no base class declares addFrameScript"),
        ("a registration method without a rest list", "public function addFrameScript(...rest):void;",
         "public function addFrameScript(frame:int):void;", "does not take (...rest)"),
        ("a constructor with a parameter", "@frameScripts public function Intro();",
         "@frameScripts public function Intro(n:int);", "the constructor takes no parameters"),
        ("a base constructor that needs an argument", "public function Clip();", "public function Clip(n:int);",
         "the base constructor must take no arguments"),
        ("two patterns", "@frameScripts public function Outro();", "@storeSlots @frameScripts public function Outro();",
         "one of @storeSlots and @frameScripts"),
        ("an argument", "@frameScripts public function Outro();", "@frameScripts(all) public function Outro();",
         "@frameScripts takes no arguments"),
        ("a placeholder constructor", "@frameScripts public function Outro();",
         "@frameScripts @placeholder public function Outro();", "exclude each other"),
    ]

    def test_each_fault_stops_the_generation_naming_it(self):
        original = fixture_text()
        for what, old, new, message in self.CASES:
            with self.subTest(what):
                self.assertIn(old, original)
                with self.assertRaises(LayoutFault) as caught:
                    frames_block(original.replace(old, new, 1))
                self.assertIn(message, str(caught.exception))
                self.assertIn("frames.asd:", str(caught.exception))


PINNED = """
@pinned(classes, scripts);
@index(0) script { package p {
    @index(1) public class A {}
    @index(0) public class B {}
} }
@index(1) script { package q { %s public class C {} } }
"""


class BlockFactsTest(unittest.TestCase):
    def test_pinned_blocks_refuse_an_unpinned_class_or_script(self):
        block = lay_out(PINNED % "@index(2)")
        self.assertEqual([c.name.name for c in block.classes], ["B", "A", "C"])
        with self.assertRaises(LayoutFault) as caught:
            lay_out(PINNED % "")
        self.assertIn("class q.C has no @index", str(caught.exception))
        with self.assertRaises(LayoutFault) as caught:
            lay_out((PINNED % "@index(2)").replace("@index(1) script", "script"))
        self.assertIn("the script has no @index", str(caught.exception))
        with self.assertRaises(LayoutFault) as caught:
            lay_out("@pinned(methods);\n" + (PINNED % "@index(2)").replace("@pinned(classes, scripts);", ""))
        self.assertIn("@pinned takes", str(caught.exception))

    def test_interface_functions_count_the_classes_with_a_binding_function(self):
        text = """@block(interfaceFunctions=%d);
        package p {
            public interface I { function f():void; }
            public class A implements I { public function f():void; }
            public class B extends A {}
            public class C {}
        }"""
        self.assertEqual(len(lay_out(text % 2).classes), 4)
        with self.assertRaises(LayoutFault) as caught:
            lay_out(text % 3)
        self.assertIn("it has interfaceFunctions=2, pinned 3", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
