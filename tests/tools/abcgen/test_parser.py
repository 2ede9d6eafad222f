"""The declaration grammar: what it accepts, how it reads it, and how it reports faults."""

import math
import unittest

import abcgen_testing  # noqa: F401
from abcgen import decls as D
from abcgen.errors import SyntaxFault
from abcgen.parser import parse_text


def only_definition(text):
    f = parse_text(text, "t.asd")
    return f.scripts[0].packages[0].definitions


class GrammarTest(unittest.TestCase):
    def test_function_signatures_as_the_class_documentation_writes_them(self):
        (cls,) = only_definition("""
            package zinth.display {
              public class Graphics {
                public native function lineStyle(thickness:Number = NaN, color:uint = 0, alpha:Number = 1.0,
                    pixelHinting:Boolean = false, scaleMode:String = "normal", caps:String = null,
                    miterLimit:Number = 3):void;
                public function set x(v:Number):void;
                public function get x():Number;
                public static function max(...rest):Number;
                public function drawPath(commands:Vector.<int>, data:Vector.<Vector.<Number>>, winding:String = "evenOdd"):void;
                public function untyped(a, b = -2):*;
              }
            }""")
        line, setter, getter, rest, path, untyped = cls.members
        self.assertEqual(["thickness", "color", "alpha", "pixelHinting", "scaleMode", "caps", "miterLimit"],
                         [p.name for p in line.params])
        self.assertTrue(math.isnan(line.params[0].default.value))
        self.assertEqual(("int", 0), (line.params[1].default.kind, line.params[1].default.value))
        self.assertEqual(("number", 1.0), (line.params[2].default.kind, line.params[2].default.value))
        self.assertEqual("false", line.params[3].default.kind)
        self.assertEqual(("string", "normal"), (line.params[4].default.kind, line.params[4].default.value))
        self.assertEqual("null", line.params[5].default.kind)
        self.assertEqual({"public", "native"}, line.modifiers)
        self.assertEqual("void", str(line.return_type))
        self.assertEqual(("set", "get"), (setter.accessor, getter.accessor))
        self.assertTrue(rest.params[0].rest and rest.has("static"))
        self.assertEqual(["Vector.<int>", "Vector.<Vector.<Number>>"], [str(p.type) for p in path.params[:2]])
        self.assertIsNone(untyped.params[0].type)
        self.assertEqual(("int", -2), (untyped.params[1].default.kind, untyped.params[1].default.value))

    def test_classes_interfaces_namespaces_and_variables(self):
        defs = only_definition("""
            package a.b {
              import c.d.E;
              import f.*;
              public namespace ns1 = "http://example.org/ns";
              [native(cls="KClass", instance="KObject", methods="auto")]
              [API("673")]
              public final dynamic class K extends E implements I1, I2 {
                public function K(x:int);
                ns1 function f():void;
                protected var a:int = 0x10, b:String;
                static const C:Number = -1.5e3;
              }
              internal interface I1 extends I2, I3 { function g():void; }
            }""")
        ns, k, iface = defs
        self.assertIsInstance(ns, D.NamespaceDecl)
        self.assertEqual("http://example.org/ns", ns.uri)
        self.assertTrue(k.has("final") and k.has("dynamic"))
        self.assertEqual(["E"], [str(e) for e in k.extends])
        self.assertEqual(["I1", "I2"], [str(e) for e in k.implements])
        self.assertEqual([("cls", "KClass"), ("instance", "KObject"), ("methods", "auto")], k.metadata[0].items)
        self.assertEqual([(None, "673")], k.metadata[1].items)
        self.assertEqual(["x"], [p.name for p in k.constructor.params])
        f, a, b, c = k.members
        self.assertEqual("ns1", f.namespace)
        self.assertEqual((16, "protected"), (a.value.value, next(iter(a.modifiers))))
        self.assertEqual({"protected"}, b.modifiers)
        self.assertTrue(c.const)
        self.assertEqual(-1500.0, c.value.value)
        self.assertTrue(iface.interface)
        self.assertEqual(["I2", "I3"], [str(e) for e in iface.extends])

    def test_scripts_tags_and_block_facts(self):
        f = parse_text("""
            @block(classes=2, methods=7);
            @index(3) @init(method=0, activation) { var x:int; }
            script { package p { @method(4) @disp(2) @activation(init) { const k:String = "a"; var y; }
                                 public function f():void; } }
            package q { public class C {} }
            package r { public class D {} }""", "t.asd")
        self.assertEqual(["block"], [t.name for t in f.block_tags])
        self.assertEqual({"classes": 2, "methods": 7}, f.block_tags[0].kwargs)
        explicit, implicit = f.scripts
        self.assertEqual(["index", "init"], [t.name for t in explicit.tags])
        init = explicit.tag("init")
        self.assertEqual(({"method": 0}, ["activation"]), (init.kwargs, init.args))
        self.assertEqual(["x"], [v.name for v in init.block])
        func = explicit.packages[0].definitions[0]
        self.assertEqual(["method", "disp", "activation"], [t.name for t in func.tags])
        self.assertEqual(["k", "y"], [v.name for v in func.tag("activation").block])
        self.assertTrue(func.tag("activation").block[0].const)
        self.assertEqual(["q", "r"], [p.name for p in implicit.packages])

    def test_string_escapes_and_comments(self):
        (v,) = only_definition('package { /* a\n comment */ public const S:String = "a\\"b\\\\c\\n\\u00e9\\x41"; // end\n }')
        self.assertEqual('a"b\\c\né' + "A", v.value.value)


class SyntaxErrorTest(unittest.TestCase):
    CASES = (  # (text, line, words of the message)
        ("package {\n public class A {\n function f(:void;\n } }", 3, "expected a parameter name"),
        ("package {\n public var x:int = ;\n}", 2, "expected a value"),
        ("package {\n public const S:String = \"abc\n}", 2, "unterminated string"),
        ("package { /* open", 1, "unterminated comment"),
        ("package {\n\n public public var x;\n}", 3, "modifier 'public' given twice"),
        ("package {\n public class A { function A(); function A(); }\n}", 2, "two constructors"),
        ("package {\n function f(...r, x):void;\n}", 2, "rest parameter must come last"),
        ("package {\n function f(...r = 1):void;\n}", 2, "rest parameter takes no default"),
        ("class A {}", 1, "expected 'script' or 'package'"),
        ("package {\n [native(cls=)]\n class A {}\n}", 2, "metadata value"),
        ("@index(1) package {}", 1, "belong to definitions"),
        ("script {\n}", 2, "at least one package"),
        ("package {\n public var x = 0x;\n}", 2, "hexadecimal"),
        ("package {\n public var x = 12ab;\n}", 2, "malformed number"),
        ("package {\n @tag(a=1, a=2) public var x;\n}", 2, "given twice"),
        ("package {\n @activation { function f(); } public function g();\n}", 2, "only var and const"),
        ("package {\n a b var x;\n}", 2, "one namespace attribute"),
        ("package { public var s = \"\\q\"; }", 1, "unknown escape"),
        ("package {\n public var x:int\n}", 3, "expected ';'"),
    )

    def test_faults_name_file_and_line(self):
        for text, line, words in self.CASES:
            with self.subTest(text=text):
                with self.assertRaises(SyntaxFault) as cm:
                    parse_text(text, "bad.asd")
                self.assertEqual(("bad.asd", line), (cm.exception.where.path, cm.exception.where.line))
                self.assertIn(words, str(cm.exception))
                self.assertTrue(str(cm.exception).startswith(f"bad.asd:{line}: "))


if __name__ == "__main__":
    unittest.main()
