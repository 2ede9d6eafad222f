"""The layout engine: placement, derived numbers, pinned facts and the rules it enforces."""

import math
import unittest

import abcgen_testing  # noqa: F401
from abcgen_testing import lay_out
from abcgen import abcfile as A
from abcgen.errors import LayoutFault
from abcgen.model import AS3_NAMESPACE_URI


def cls_named(block, name):
    return next(c for c in block.classes if c.name.name == name)


def trait(cls, name, kind=None, static=False):
    traits = cls.statics if static else cls.instance
    return next(t for t in traits.traits if t.name.name == name and (kind is None or t.kind == kind))


class PlacementTest(unittest.TestCase):
    def test_pinned_entries_take_their_index_and_the_rest_fill_in_order(self):
        b = lay_out("""
            @index(1) script { package { public class A {} @index(0) public class B {} public class C {} } }
            script { package { @index(3) public class D {} public class E {} } }""")
        self.assertEqual(["B", "A", "C", "D", "E"], [c.name.name for c in b.classes])
        self.assertEqual([1, 1, 1, 0, 0], [c.script.index for c in b.classes])
        self.assertEqual(["D", "E"], [t.cls.name.name for t in b.scripts[0].traits.traits])

    def test_unpinned_classes_wait_for_their_bases_and_interfaces(self):
        # C and its interface are declared after classes that need them (as files sorted by
        # name may put them): the dependants take the first free indices after theirs, the
        # others keep their declaration order.
        b = lay_out("""package {
            public class Sub extends Base {}
            public class Impl implements I {}
            public class Plain {}
            @index(3) public class Base {}
            public interface I {}
            public class Last {} }""")
        self.assertEqual(["Plain", "I", "Impl", "Base", "Sub", "Last"], [c.name.name for c in b.classes])

    def test_an_incomplete_block_defers_its_pins(self):
        b = lay_out("""@incomplete;
            @index(7) script { package { @index(1) public class A {} @index(40) public class B extends C {}
                                         public class C {} @index(30) public class D {} } }""")
        self.assertTrue(b.incomplete)
        # The waiting pins keep their order, ahead of the unpinned classes; B still waits for C.
        self.assertEqual(["A", "D", "C", "B"], [c.name.name for c in b.classes])
        self.assertEqual([1, 30, None, 40], [c.deferred_pin for c in b.classes])
        self.assertEqual(7, b.scripts[0].deferred_pin)
        with self.assertRaises(LayoutFault) as cm:
            lay_out("package {\n @index(40) public class B {} }")
        self.assertIn("pinned to class index 40, but the block has only 1 classes", str(cm.exception))

    def test_methods_follow_declaration_order_with_pins_and_initialisers_last(self):
        b = lay_out("""
            package {
                public class A {
                    public function A(x:int);
                    @method(0) public function m():void;
                    @activation(init) { var v:int; } public function n():void;
                    public static function s():void;
                }
            }""")
        roles = [(m.role, m.name) for m in b.methods]
        self.assertEqual([("method", "m"), ("iinit", "A"), ("method", "n"), ("cinit", "A$cinit"),
                          ("method", "s"), ("init", "script0$init"),
                          ("activation_init", "n activation_generated_init")], roles)
        n = b.methods[2]
        self.assertIs(b.methods[-1], n.activation_init)
        self.assertEqual([n], b.bodies)
        self.assertTrue(n.abc_flags & A.METHOD_NEED_ACTIVATION)

    def test_a_method_pinned_past_the_end_reports_the_count(self):
        with self.assertRaises(LayoutFault) as cm:
            lay_out("package {\n public class A {\n @method(9) public function m():void; } }")
        self.assertIn("method m of A is pinned to method index 9, but the block has only 4 methods",
                      str(cm.exception))
        self.assertEqual(3, cm.exception.where.line)


class DerivedNumbersTest(unittest.TestCase):
    def test_dispatch_ids_of_methods_accessors_and_overrides(self):
        b = lay_out("""
            package {
                public class Base {
                    public function get a():int;          // ids 1, 2 (after Object's one method)
                    public function set a(v:int):void;
                    public function set w(v:int):void;    // setter only: ids 3, 4
                    public function m():void;             // id 5
                    protected function p():void;          // id 6
                }
                public class Mid extends Base {
                    override public function m():void;
                    public function get w():int;          // completes the base's setter-only pair
                    public function n():void;             // id 7
                }
                public class Leaf extends Mid {
                    override protected function p():void;
                    override public function get a():int;
                }
            }""")
        base, mid, leaf = (cls_named(b, n) for n in ("Base", "Mid", "Leaf"))
        self.assertEqual({("a", "getter"): 2, ("a", "setter"): 3, ("w", "setter"): 5, ("m", "method"): 6,
                          ("p", "method"): 7},
                         {(t.name.name, t.kind): t.disp_id for t in base.instance.traits})
        self.assertEqual({("m", "method"): 6, ("w", "getter"): 4, ("n", "method"): 8},
                         {(t.name.name, t.kind): t.disp_id for t in mid.instance.traits})
        self.assertEqual({("p", "method"): 7, ("a", "getter"): 2},
                         {(t.name.name, t.kind): t.disp_id for t in leaf.instance.traits})
        self.assertEqual((7, 8, 8), (base.instance.method_count, mid.instance.method_count,
                                     leaf.instance.method_count))
        self.assertIs(leaf.instance.methods[6], trait(leaf, "p").method)

    def test_slots_are_numbered_after_the_base_also_across_blocks(self):
        b = lay_out("package p { public class A { public var x:int; public var s:String; } }",
                    """package q {
                        import p.A;
                        public class B extends A {
                            public var d:Number; public var v:Vector.<int>; public var o:Object;
                            public var any:*; public var flag:Boolean; public var u:uint; public var n:Namespace;
                            public static var k:String;
                        } }""")
        bcls = cls_named(b, "B")
        self.assertEqual([(3, "number"), (4, "object"), (5, "atom"), (6, "atom"), (7, "boolean"), (8, "uint"),
                          (9, "namespace")],
                         [(t.slot_id, ("atom", "string", "namespace", "object", "int", "uint", "boolean",
                                       "number")[t.storage]) for t in bcls.instance.traits])
        self.assertEqual(1, trait(bcls, "k", static=True).slot_id)
        self.assertEqual(9, bcls.instance.slot_count)

    def test_interface_numbers_run_across_blocks_and_bind_to_dispatch_ids(self):
        b = lay_out(
            """package p { public interface I { function f():void; function get g():int; }
                           public interface Empty {} }""",
            """package q {
                import p.*;
                public interface J extends I { function h():void; function set g(v:int):void; }
                public class Impl implements J {
                    public function f():void; public function get g():int; public function set g(v:int):void;
                    public function h():void;
                }
                public class Sub extends Impl { override public function h():void; public function extra():void; }
            }""")
        j = cls_named(b, "J")
        self.assertEqual(2, b.first_interface_number)
        self.assertEqual([2, 3], [t.interface_number for t in j.instance.traits])
        impl, sub = cls_named(b, "Impl"), cls_named(b, "Sub")
        # f: 2, get g: 3, set g: 4, h: 5 (ids after Object's one method, counted from 1)
        self.assertEqual([(0, 2), (1, 3), (2, 5), (3, 4)], b.interface_bindings(impl))
        self.assertEqual(b.interface_bindings(impl), b.interface_bindings(sub))

    def test_values_go_to_the_pool_that_suits_the_declared_type(self):
        cases = (  # (type, literal, kind, value)
            ("int", "-5", "int", -5), ("uint", "4294967295", "uint", 4294967295), ("Number", "2", "double", 2.0),
            ("*", "4294967295", "uint", 4294967295), ("*", "-1", "int", -1), ("*", "8589934592", "double", 8589934592.0),
            ("Number", "NaN", "double", math.nan), ("int", "3.0", "double", 3.0), ("String", '"x"', "utf8", "x"),
            ("Object", "true", "true", None), ("String", "null", "null", None), ("*", "undefined", "undefined", None),
            ("Namespace", "AS3", "namespace", AS3_NAMESPACE_URI),
        )
        for vtype, literal, kind, value in cases:
            with self.subTest(vtype=vtype, literal=literal):
                b = lay_out(f"package {{ public var v:{vtype} = {literal}; }}")
                v = b.scripts[0].traits.traits[0].value
                self.assertEqual(kind, v.kind)
                got = v.value.uri if kind == "namespace" else v.value
                if isinstance(value, float) and math.isnan(value):
                    self.assertTrue(math.isnan(got))
                else:
                    self.assertEqual(value, got)

    def test_native_record_counts_leave_out_interfaces_and_plain_members(self):
        b = lay_out("""@block(nativeMethods=2, nativeClasses=1);
            package {
                [native(cls="AClass", instance="AObject", methods="auto")]
                public class A { public native function f():void; public function g():void; }
                [native(cls="IClass", instance="IObject", methods="auto")]
                public interface I { function h():void; }
                @handler("K::k") public native function k():void;
            }""")
        self.assertEqual(["A"], [c.name.name for c in b.native_classes])
        self.assertEqual(["f", "k"], [m.name for m in b.native_methods])

    def test_only_the_top_level_as3_namespace_takes_the_builtin_uri(self):
        b = lay_out("""package { public var top:Namespace = AS3; }
            package p { public namespace AS3; public var own:Namespace = AS3; }""")
        self.assertEqual([AS3_NAMESPACE_URI, "p:AS3"],
                         [t.value.value.uri for t in b.scripts[0].traits.traits
                          if t.name.name in ("top", "own")])

    def test_method_flags_follow_the_declaration(self):
        b = lay_out("""package {
            @arguments @dxns @paramNames @flags(16) public function f(a:int, b:int = 1):void;
            @handler("G::g") public native function g(...rest):void; }""")
        f, g = (t.method for t in b.scripts[0].traits.traits)
        self.assertEqual(A.METHOD_NEED_ARGUMENTS | A.METHOD_SET_DXNS | A.METHOD_HAS_PARAM_NAMES | A.METHOD_IGNORE_REST
                         | A.METHOD_HAS_OPTIONAL, f.abc_flags)
        self.assertEqual(A.METHOD_NATIVE | A.METHOD_NEED_REST, g.abc_flags)


class FaultTest(unittest.TestCase):
    """Each case is a block that must not be generated, with the line and words of the message."""
    CASES = (
        ("package {\n @index(0) public class A {}\n @index(0) public class B {}\n}", 3,
         "class B and class A (at b0.asd:2) are both pinned to class index 0"),
        ("package {\n @index(2) public class A {}\n}", 2, "pinned to class index 2, but the block has only 1 classes"),
        ("package {\n public class A {\n @method(1) public function f():void;\n @method(1) public function g():void; } }",
         4, "are both pinned to method index 1"),
        ("@index(1) script { package { public class A {} } }", 1, "pinned to script index 1"),
        ("package {\n public class A {\n @disp(1) public function f():void; } }", 3,
         "method f drifted: its dispatch id is 2, pinned 1"),
        ("package {\n public class A {\n public var a:int;\n @slot(1) public var b:int; } }", 4,
         "slot b drifted: its slot number is 2, pinned 1"),
        ("package {\n public interface I {\n @inum(1) function f():void; } }", 3,
         "drifted: its interface-method number is 0, pinned 1"),
        ("@block(classes=3);\npackage { public class A {} }", 1, "block b0 drifted: it has classes=1, pinned 3"),
        ('@block(nativeMethods=2);\npackage { @handler("F::f") public native function f():void; public function g():void; }', 1,
         "block b0 drifted: it has nativeMethods=1, pinned 2"),
        ('@block(nativeClasses=0);\npackage {\n [native(cls="AClass", instance="AObject", methods="auto")]\n'
         ' public class A {}\n public class B {} }', 1, "block b0 drifted: it has nativeClasses=1, pinned 0"),
        ("@block(methods=3);\n@block(methods=4);\npackage {}", 2, "methods=4 collides with methods=3"),
        ("package {\n public class A {\n override public function f():void; } }", 3,
         "marked override but no base member"),
        ("package {\n public class A { public function f():void; }\n public class B extends A {\n public function f():void; } }",
         4, "redefines a method of a base class without 'override'"),
        ("package {\n public class A { public final function f():void; }\n public class B extends A {\n"
         " override public function f():void; } }", 4, "overrides the final method"),
        ("package {\n public class A { public function f():int; }\n public class B extends A {\n"
         " override public function f():uint; } }", 4, "returns uint where A/f returns int"),
        ("package {\n public class A { public function f(a:int):void; }\n public class B extends A {\n"
         " override public function f(a:int, b:int = 0):void; } }", 4, "takes 2 parameter(s), 1 optional"),
        ("package {\n public class A { public var f:int; }\n public class B extends A {\n"
         " override public function f():void; } }", 4, "cannot override a variable"),
        ("package {\n public interface I { function f():void; }\n public class A implements I {} }", 3,
         "class A does not implement method f of interface I"),
        ("package {\n public interface I { function f():void; }\n public class A implements I {\n"
         " public var f:int; } }", 3, "does not implement method f"),
        ("package {\n public interface I { function get g():int; }\n public class A implements I {\n"
         " public function get g():uint; } }", 4, "returns uint where I/g returns int"),
        ("package {\n public final class A {}\n public class B extends A {} }", 3, "cannot extend final class A"),
        ("package {\n public interface I {}\n public class B extends I {} }", 3, "cannot extend interface I"),
        ("package {\n public class A {}\n public class B implements A {} }", 3, "cannot implement class A"),
        ("package {\n public class B extends A {}\n @index(1) public class A {} }", 2,
         "class B cannot be placed: it needs class A before it, and no free class index follows that one"),
        ("package {\n @index(0) public class B extends A {}\n @index(1) public class A {} }", 2,
         "class B (index 0) needs A (index 1) to come first"),
        ("package {\n public var x:Missing; }", 2, "unknown class Missing"),
        ("package a { public class T {} }\npackage b { public class T {} }\npackage {\n public var x:T; }", 4,
         "class name T is ambiguous"),
        ("package {\n @disp(1) public var x:int; }", 2, "tag @disp does not apply to variable x"),
        ("package {\n @nonsense public function f():void; }", 2, "tag @nonsense does not apply"),
        ("package {\n public function f(a:int = 1.5):void; }", 2, "value 1.5 does not suit type int"),
        ("package {\n public function f(a:uint = -1):void; }", 2, "value -1 does not suit type uint"),
        ("package {\n public function f(a:String = 5):void; }", 2, "value 5 does not suit type String"),
        ("package {\n public function f(a:Boolean = null):void; }", 2, "value null does not suit type Boolean"),
        ("package {\n public function f(a:int = 1, b:int):void; }", 2, "required parameter b follows"),
        ("package {\n @arguments public function f(...r):void; }", 2, "both a rest parameter and @arguments"),
        ("package {\n public class A {\n public var x:int;\n public function x():void; } }", 4, "declared twice"),
        ("package {\n public interface I {\n function get g(v:int):int; } }", 3, "a getter takes no parameters"),
        ("package {\n public class A {\n public function set s(a:int, b:int):void; } }", 3,
         "a setter takes exactly one parameter"),
        ("package {\n public interface I {\n public function f():void; } }", 3, "take no access attribute"),
        ("package {\n public interface I {\n native function f():void; } }", 3, "cannot be native"),
        ("package {\n public class A {}\n public class A {} }", 3, "class A is declared twice"),
        ("package {\n public class A {\n public function A();\n @iinit(method=0) public var x:int; } }", 4,
         "tag @iinit does not apply"),
        ("package {\n public class A extends B {}\n public class B extends A {} }", 2, "extends itself"),
        ('package {\n public namespace AS3 = "http://example.org/as3"; }', 2,
         f"namespace AS3 drifted: its URI is 'http://example.org/as3', fixed as '{AS3_NAMESPACE_URI}'"),
        (f'package {{\n public namespace AS3 = "{AS3_NAMESPACE_URI}"; }}', 2,
         "namespace AS3 takes its URI from the generator: declare it without a literal"),
        ("package p {\n @api(669) public class A {} }", 2, "@api needs the block's versioned URIs"),
        ('@versioned("p");\npackage p {\n @api(0) public class A {} }', 3, "@api(0): a version marker lies above"),
        ('@versioned("p");\npackage p {\n @api(6400) public class A {} }', 3, "at most U+F8FF"),
        ('@versioned("p");\npackage p {\n @api(666, 667) public class A {} }', 3, "@api takes one integer"),
        ('@versioned("p");\npackage p {\n public class A {\n @api(666, 666) public function f():void; } }', 4,
         "@api names each version once"),
        ('@versioned("p");\npackage p {\n public class A {\n @api(666, 6400) public function f():void; } }', 4,
         "at most U+F8FF"),
        ('@versioned("q", "p");\npackage p {}', 1, "@versioned lists each URI once, in byte order"),
        ('@versioned("p", "p");\npackage p {}', 1, "@versioned lists each URI once, in byte order"),
        ('@versioned("p");\n@versioned("q");\npackage p {}', 2, "versioned URIs are listed twice"),
        ("@incomplete(1);\npackage p {}", 1, "@incomplete takes no arguments"),
        ("package {\n @placeholder public class A {} }", 2,
         "@placeholder applies to native classes only; A has no native metadata (a compiled class takes "
         "@placeholder(bodies))"),
        ("package {\n public native function f():void; }", 2,
         'package-level native function f names its handler with @handler("Class::function")'),
    )

    def test_faults_name_the_declaration(self):
        for text, line, words in self.CASES:
            with self.subTest(text=text):
                with self.assertRaises(LayoutFault) as cm:
                    lay_out(text)
                self.assertIn(words, str(cm.exception))
                self.assertEqual(("b0.asd", line), (cm.exception.where.path, cm.exception.where.line),
                                 str(cm.exception))

    def test_internal_and_private_definitions_stay_in_their_block(self):
        for decl in ("internal class Hidden {}", "private class Hidden {}"):
            with self.subTest(decl=decl):
                with self.assertRaises(LayoutFault) as cm:
                    lay_out(f"package p {{ {decl} }}", "package p {\n public var h:Hidden; }")
                self.assertIn("unknown class Hidden", str(cm.exception))
                self.assertEqual("b1.asd", cm.exception.where.path)

    def test_a_block_without_object_cannot_be_laid_out(self):
        with self.assertRaises(LayoutFault) as cm:
            lay_out("package {\n public class A {} }", core=False)
        self.assertIn("needs the class Object", str(cm.exception))


class PlaceholderBodiesTest(unittest.TestCase):
    def test_a_compiled_class_waits_for_its_bodies_with_an_ordinary_class_object(self):
        b = lay_out("""package p {
            @placeholder(bodies) public class A {
                public function A(x:int);
                public function f():void;
                public function get g():int;
                public static const K:int = 3;
                public static function h():void;
            } }""")
        a = cls_named(b, "A")
        self.assertFalse(a.placeholder)
        self.assertTrue(a.placeholder_bodies)
        patterns = {m.name: m.pattern for m in (a.iinit, a.cinit, trait(a, "f").method, trait(a, "g").method,
                                                  trait(a, "h", static=True).method)}
        self.assertEqual({"A": "notImplemented", "A$cinit": "constants", "f": "notImplemented",
                          "g": "notImplemented", "h": "notImplemented"}, patterns)


class ApiVersionTest(unittest.TestCase):
    """Public names under a versioned URI carry U+E000 + their version; nothing else does."""

    BLOCK = """@versioned("", "p");
        @api(661) script {
        package p {
            public class Old extends Object2 { public function get v():int; override public function toString():String; }
            @api(669) public class New {
                public function a():void;
                @api(670) public static const B:uint = 1;
                private var c:int;
                protected function d():void;
                internal function e():void;
            }
            public interface I { function f():void; }
            @api(672) public const K:int = 1;
        }
        package q { public class Plain { public function g():void; } }
        }
        package p { public class First { public var x:int; } }
    """

    def written(self, qname):
        return qname.ns.written_uri

    def test_markers_follow_the_nearest_tag_and_only_versioned_public_names_get_one(self):
        b = lay_out("package { public class Object2 { public function toString():String; } }", self.BLOCK)
        old, new, iface, plain, first = (cls_named(b, n) for n in ("Old", "New", "I", "Plain", "First"))
        mark = lambda n: chr(0xE000 + n)
        cases = [
            (first.name, "p" + mark(660)),                  # no tag anywhere: the first version
            (trait(first, "x").name, mark(660)),
            (old.name, "p" + mark(661)),                    # the script's version
            (trait(old, "v").name, mark(661)),
            (new.name, "p" + mark(669)),                    # its own
            (trait(new, "a").name, mark(669)),              # its class's
            (trait(new, "B", static=True).name, mark(670)),
            (trait(new, "c").name, "p:New"),                # private, protected, internal: none
            (trait(new, "d").name, "p:New"),
            (trait(new, "e").name, "p"),
            (iface.name, "p" + mark(661)),
            (trait(iface, "f").name, "p:I"),                # the interface's own namespace
            (plain.name, "q"),                              # q is not versioned
            (trait(plain, "g").name, mark(661)),            # but public members are
        ]
        for qname, uri in cases:
            with self.subTest(name=str(qname)):
                self.assertEqual(uri, self.written(qname))
        k = next(t for t in b.scripts[0].traits.traits if t.name.name == "K")
        self.assertEqual("p" + mark(672), self.written(k.name))

    def test_marked_and_unmarked_names_meet_in_overrides_and_stay_apart_in_the_pool(self):
        from abcgen.abcreader import read_abc
        from abcgen.emitters.abc import block_bytes
        b = lay_out("package { public class Object2 { public function toString():String; } }", self.BLOCK)
        # The override of an unmarked name of the earlier block is found through the marked one.
        self.assertTrue(trait(cls_named(b, "Old"), "toString").override)
        abc = read_abc(block_bytes(b))
        uris = [abc.string(ns.name) for ns in abc.namespaces if ns.kind == A.NS_PACKAGE]
        for uri in ("p\ue294", "p\ue295", "p\ue29d", "\ue294", "\ue295", "\ue29d", "\ue29e", "q"):
            self.assertIn(uri, uris)
        self.assertNotIn("p", uris)

    def test_a_member_of_two_versions_is_written_over_both_marked_namespaces(self):
        from abcgen.abcreader import read_abc
        from abcgen.emitters.abc import block_bytes
        b = lay_out("""@versioned("", "p");
            package p { public class S {
                @api(666, 667) public static function both():void;
                @api(666) public static function one():void;
            } }""")
        s = cls_named(b, "S")
        self.assertEqual((666, (667,)), (trait(s, "both", static=True).name.ns.api,
                                         trait(s, "both", static=True).name.ns.more_apis))
        abc = read_abc(block_bytes(b))
        by_name = {}
        for t in abc.classes[0].traits:
            mn = abc.multinames[t.name - 1]
            by_name[abc.string(mn.name)] = mn
        both, one = by_name["both"], by_name["one"]
        self.assertEqual(A.MN_MULTINAME, both.kind)
        members = [abc.string(abc.namespaces[i - 1].name) for i in abc.ns_sets[both.ns_set - 1].namespaces]
        self.assertEqual([chr(0xE000 + 666), chr(0xE000 + 667)], members)
        # A name of one version stays a plain qualified name.
        self.assertEqual((A.MN_QNAME, chr(0xE000 + 666)), (one.kind, abc.string(abc.namespaces[one.ns - 1].name)))

    def test_a_block_without_versioned_uris_writes_plain_names(self):
        b = lay_out("package p { public class A { public function f():void; } }")
        a = cls_named(b, "A")
        self.assertEqual(("p", ""), (self.written(a.name), self.written(trait(a, "f").name)))


if __name__ == "__main__":
    unittest.main()
