"""The application block's declarations against the facts the generator pins for it: the class
index table and the script order of the symbol-class table, the document class's trait order
(its slot numbers and dispatch ids) and the 25 interface functions. Each drift, made on a copy
of the real declarations, stops the generation with a message naming the declaration, and the
command line the build runs fails with it."""

import glob
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
TOOL_DIR = os.path.join(ROOT, "tools", "abcgen")
sys.path.insert(0, TOOL_DIR)

from abcgen.errors import LayoutFault  # noqa: E402
from abcgen.layout import layout_blocks  # noqa: E402
from abcgen.parser import parse_file, parse_text  # noqa: E402

CORE_DECLS = sorted(glob.glob(os.path.join(ROOT, "library", "core", "decl", "*.asd")))
API_DECLS = sorted(glob.glob(os.path.join(ROOT, "library", "api", "decl", "**", "*.asd"), recursive=True))
APP_DIR = os.path.join(ROOT, "application", "decl")
# The order the build gives them (CMake sorts the paths).
APP_DECLS = sorted(glob.glob(os.path.join(APP_DIR, "*.asd")) + glob.glob(os.path.join(APP_DIR, "cosvela_qdx", "*.asd")))

# The symbol-class table's class indices and the movie's script order.
CLASS_TABLE = ["S_56", "S_70", "S_95", "S_72", "S_92", "S_91", "S_83", "objetos", "S_86", "S_87", "S_65", "S_69",
               "S_88", "S_71", "S_94", "S_84", "S_90", "S_97", "S_103", "MainTimeline", "S_57", "S_89", "S_59",
               "S_77", "S_22"]
SCRIPT_ORDER = ["MainTimeline", "S_103", "S_22", "S_56", "S_57", "S_59", "S_65", "S_69", "S_70", "S_71", "S_72",
                "S_77", "S_83", "S_84", "S_86", "S_87", "S_88", "S_89", "S_90", "S_91", "S_92", "S_94", "S_95",
                "S_97", "objetos"]
DISPLAY_SLOTS = ["caja_fallos", "reiniciar", "objeto1", "b35", "b26", "objeto2", "icono1", "b36", "objeto3", "icono2",
                 "objeto4", "icono3", "objeto5", "icono4", "caja_nivel", "objeto6", "icono5", "boton1", "semaforo",
                 "objeto7", "icono6", "b41", "inicio", "boton2", "objeto8", "icono7", "b42", "boton3", "objeto9",
                 "icono8", "b43", "boton4", "caja_testofinal", "caja_reinicios", "icono9", "b44", "bjugar", "b45",
                 "b46", "b11", "b21", "b12", "empezarjuego", "bcomprobar", "b31", "b22", "b13", "b32", "b23", "b14",
                 "icono10", "b33", "b24", "b15", "objeto10", "b34", "b25", "b16"]
# The document class's traits after the display slots, in declared order ("slot" or "method").
REST = ([("method", n) for n in ["loading", "empezadorjuego", "fjugar", "fboton1", "fboton2", "fboton3", "fboton4",
                                 "finicio"]]
        + [("slot", "i"), ("method", "traeraescenario")]
        + [("method", f"fb{s}{b}") for s in range(1, 5) for b in range(1, 7)]
        + [("slot", "nivel"), ("slot", "niveltx"), ("method", "fnivel"), ("slot", "reinicios"),
           ("slot", "reiniciostx"), ("method", "freinicios"), ("slot", "fallos"), ("slot", "fallostx"),
           ("method", "fsumafallos"), ("slot", "num"), ("method", "aleatorio")]
        + [("slot", f"num{k}") for k in range(1, 11)]
        + [("method", "fcomprobar"), ("slot", "contador"), ("slot", "a"), ("method", "sumar"),
           ("method", "freiniciar"), ("method", "fnuevonivel")]
        + [("method", f"frame{n}") for n in [1] + list(range(300, 308))])


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def app_path(name):
    return os.path.join(APP_DIR, "cosvela_qdx", name + ".asd") if name != "block" else os.path.join(APP_DIR, "block.asd")


class Program:
    """The core and API declarations, parsed once; the application's laid out on top of them."""
    refs = None

    @classmethod
    def lay_out(cls, replaced=None):
        if cls.refs is None:
            cls.refs = ([parse_file(p) for p in CORE_DECLS], [parse_file(p) for p in API_DECLS])
        files = []
        for path in APP_DECLS:
            text = replaced.get(path) if replaced else None
            files.append(parse_text(text, path) if text is not None else parse_file(path))
        return layout_blocks([("builtin", cls.refs[0]), ("api", cls.refs[1]), ("app", files)])[-1]


class FactsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.block = Program.lay_out()

    def test_classes_take_the_symbol_class_tables_indices(self):
        self.assertEqual([c.name.name for c in self.block.classes], CLASS_TABLE)
        for c in self.block.classes:
            self.assertEqual(str(c.name.ns), "public" if c.name.name == "objetos" else "cosvela_qdx")
            self.assertEqual(c.base.name.name, "MovieClip")
            self.assertFalse(c.sealed, c.name)
            self.assertEqual(c.protected_ns.kind, "protected")
            self.assertEqual(c.interfaces, [])

    def test_scripts_come_in_the_movies_order_one_class_each(self):
        names = []
        for s in self.block.scripts:
            classes = [t.cls.name.name for t in s.traits.traits if t.kind == "class"]
            self.assertEqual(len(classes), 1)
            self.assertEqual(len(s.traits.traits), 1)
            self.assertEqual(s.init.pattern, "classes")
            names.append(classes[0])
        self.assertEqual(names, SCRIPT_ORDER)

    def test_the_document_classs_traits_keep_the_authoring_tools_order(self):
        main = self.block.classes[CLASS_TABLE.index("MainTimeline")]
        traits = [("slot" if t.is_slot else "method", t.name.name) for t in main.instance.traits]
        self.assertEqual(traits, [("slot", n) for n in DISPLAY_SLOTS] + REST)
        base = main.base.instance
        slots = [t for t in main.instance.traits if t.is_slot]
        methods = [t for t in main.instance.traits if t.is_method]
        self.assertEqual([t.slot_id for t in slots], list(range(base.slot_count + 1, base.slot_count + 1 + len(slots))))
        self.assertEqual([t.disp_id for t in methods],
                         list(range(base.method_count + 1, base.method_count + 1 + len(methods))))
        types = {t.name.name: t.type.cls.name.name for t in slots if t.type.cls is not None}
        for name in DISPLAY_SLOTS:
            expected = "TextField" if name.startswith("caja_") else \
                "MovieClip" if name.startswith(("objeto", "icono", "semaforo")) else "SimpleButton"
            self.assertEqual(types[name], expected, name)
        frames = [t for t in methods if t.name.name.startswith("frame")]
        self.assertTrue(all(t.name.ns.kind == "internal" for t in frames))
        self.assertTrue(all(t.name.ns.kind == "package" for t in slots + methods if t not in frames))

    def test_selectors_declare_their_listener_first_then_frame_methods_ascend(self):
        for c in self.block.classes:
            methods = [t for t in c.instance.traits if t.is_method]
            names = [t.name.name for t in methods]
            if "fmoverframe" in names:
                self.assertEqual(names, ["fmoverframe", "frame1"], c.name)
            frames = [int(n[5:]) for n in names if n.startswith("frame")]
            self.assertEqual(frames, sorted(frames), c.name)
            self.assertEqual([t.disp_id for t in methods],
                             list(range(c.base.instance.method_count + 1, c.base.instance.method_count + 1 + len(methods))))
            self.assertEqual(c.iinit.pattern, "frameScripts", c.name)
            self.assertEqual(c.cinit.pattern, "constants", c.name)

    def test_the_block_counts_and_its_interface_map(self):
        b = self.block
        self.assertEqual((len(b.classes), len(b.scripts), len(b.methods), len(b.bodies)), (25, 25, 315, 1))
        inits = [m for m in b.methods if m.role == "activation_init"]
        self.assertEqual([m.owner.name for m in inits], ["traeraescenario"])
        nested = [m.name for c in b.classes for m in c.nested]
        self.assertEqual(nested, [f"inicioArrastrar{k}" for k in range(1, 6)] + [f"detenerArrastre{k}" for k in range(1, 6)])
        for c in b.classes:
            self.assertEqual(b.interface_bindings(c), [(35, 6), (36, 7), (37, 8), (38, 9), (39, 10)], c.name)


# Each drift: the file, the text as it stands, a deliberately broken text, and what the
# generation says.
DRIFTS = [
    ("a class pinned to another index", "S_56", "@index(0) @cinit", "@index(1) @cinit",
     "are both pinned to class index 1"),
    ("a class without its pin", "S_72", "@index(3) @cinit", "@cinit", "class cosvela_qdx.S_72 has no @index"),
    ("a class pinned beyond the table", "S_22", "@index(24) @cinit", "@index(25) @cinit",
     "pinned to class index 25, but the block has only 25 classes"),
    ("a script moved in the order", "S_22", "@index(2) @init", "@index(3) @init", "are both pinned to script index 3"),
    ("a script without its pin", "objetos", "@index(24) @init", "@init", "the script has no @index"),
    ("two display slots swapped", "MainTimeline", "@slot(10) public var b35:SimpleButton;\n        "
     "@slot(11) public var b26:SimpleButton;", "@slot(11) public var b26:SimpleButton;\n        "
     "@slot(10) public var b35:SimpleButton;", "slot b26 drifted: its slot number is 10, pinned 11"),
    ("two handlers swapped", "MainTimeline",
     "// To the room choice.\n        @disp(191) public function empezadorjuego(event:MouseEvent):void;\n"
     "        // To the memory game.\n        @lazyString(\"jugar\")\n        @disp(192) public function fjugar(event:MouseEvent):void;",
     "@lazyString(\"jugar\")\n        @disp(192) public function fjugar(event:MouseEvent):void;\n"
     "        @disp(191) public function empezadorjuego(event:MouseEvent):void;",
     "method fjugar drifted: its dispatch id is 191, pinned 192"),
    ("a state slot dropped", "MainTimeline", "@slot(72) public var num:Number;\n", "",
     "drifted: its slot number is 72, pinned 73"),
    ("a class that inherits no interface", "S_22", "public dynamic class S_22 extends MovieClip",
     "public dynamic class S_22 extends Object", "it has interfaceFunctions=24, pinned 25"),
    ("the interface functions' count", "block", "interfaceFunctions=25", "interfaceFunctions=24",
     "it has interfaceFunctions=25, pinned 24"),
    ("a method more", "S_22", "function frame125();", "function frame125();\n        function frame126();",
     "it has methods=316, pinned 315"),
]


class DriftTest(unittest.TestCase):
    def test_each_drift_stops_the_generation_naming_the_declaration(self):
        for what, name, old, new, message in DRIFTS:
            with self.subTest(what):
                path = app_path(name)
                text = read(path)
                self.assertIn(old, text)
                with self.assertRaises(LayoutFault) as caught:
                    Program.lay_out({path: text.replace(old, new, 1)})
                self.assertIn(message, str(caught.exception))
                self.assertIn(".asd:", str(caught.exception))

    def test_the_build_command_fails_on_a_drift(self):
        what, name, old, new, message = DRIFTS[0]
        with tempfile.TemporaryDirectory() as tmp:
            decls = []
            for path in APP_DECLS:
                copy = os.path.join(tmp, os.path.relpath(path, APP_DIR))
                os.makedirs(os.path.dirname(copy), exist_ok=True)
                text = read(path)
                with open(copy, "w", encoding="utf-8") as f:
                    f.write(text.replace(old, new, 1) if path == app_path(name) else text)
                decls.append(copy)
            result = subprocess.run(
                [sys.executable, os.path.join(TOOL_DIR, "abctool.py"), "generate", "--name", "app",
                 "--ref", "builtin", *CORE_DECLS, "--ref", "api", *API_DECLS, "--decls", *decls,
                 "--emit", f"abc={os.path.join(tmp, 'app.abc')}"], capture_output=True, text=True)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn(message, result.stderr)
            self.assertFalse(os.path.exists(os.path.join(tmp, "app.abc")))


if __name__ == "__main__":
    unittest.main()
