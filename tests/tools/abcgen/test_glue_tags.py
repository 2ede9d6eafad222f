"""The tags that only the generated C++ reads: placeholders, handlers, prototype
functions, headers of native classes and the run-time values of compiled code."""

import unittest

import abcgen_testing  # noqa: F401
from abcgen_testing import lay_out
from abcgen.abcreader import read_abc
from abcgen.emitters.abc import block_bytes, built_block
from abcgen.emitters.uses import block_uses
from abcgen.errors import LayoutFault


def cls_named(block, name):
    return next(c for c in block.classes if c.name.name == name)


class GlueTagTest(unittest.TestCase):
    def test_placeholder_handler_and_include(self):
        b = lay_out("""
            @include("vm/things/Thing.h");
            @include("vm/things/Thing.h");
            package p {
                [native(cls="ThingClass", instance="ThingObject", methods="auto")]
                @placeholder public class Thing {
                    @placeholder public native function late():void;
                    @handler("Toplevel::isNaN") public static native function check(n:Number):Boolean;
                    public native function ready():int;
                }
            }""")
        thing = cls_named(b, "Thing")
        self.assertTrue(thing.placeholder)
        self.assertEqual(["vm/things/Thing.h"], b.includes, "one include per header")
        by_name = {m.name: m for m in b.methods}
        self.assertEqual((True, None), (by_name["late"].placeholder, by_name["late"].handler))
        self.assertEqual((False, "Toplevel::isNaN"), (by_name["check"].placeholder, by_name["check"].handler))
        # The other natives of a placeholder class have no C++ owner either.
        self.assertEqual((True, None), (by_name["ready"].placeholder, by_name["ready"].handler))

    def test_prototype_functions_have_no_trait_and_keep_their_property_names(self):
        b = lay_out("""
            package {
                public class A {
                    public function m():void;
                    @prototype function toString():String;
                    @prototype("valueOf", "toLocaleString") function value():*;
                }
            }""")
        a = cls_named(b, "A")
        self.assertEqual([["toString"], ["valueOf", "toLocaleString"]], [p.prototype_names for p in a.prototypes])
        self.assertEqual(["m"], [t.name.name for t in a.instance.traits], "no trait for a prototype function")
        self.assertTrue(all(p in b.methods and p.role == "prototype" and p.compiled for p in a.prototypes))
        from abcgen.emitters import EMITTERS
        ids = EMITTERS["ids"].emit(b)
        self.assertIn("namespace prototype {\n::tolvane::String* toString(::tolvane::Atom self, ::tolvane::MethodEnv* env);\n"
                      "::tolvane::Atom valueOf(::tolvane::Atom self, ::tolvane::MethodEnv* env);", ids,
                      "bodies named by the (first) property name, the receiver untyped")
        entries = EMITTERS["entries"].emit(b)
        self.assertIn("A::prototype::valueOf(::tolvane::slotAtom(args[0]), env)", entries)

    def test_nested_functions_are_methods_without_trait_or_installation(self):
        b = lay_out("""
            package {
                public class A {
                    @activation public static function make():*;
                    @nested function made(x:int):*;
                    @prototype function toString():String;
                }
            }""")
        a = cls_named(b, "A")
        (made,) = a.nested
        self.assertEqual(("nested", True), (made.role, made.compiled))
        self.assertIn(made, b.methods)
        self.assertEqual(["make"], [t.name.name for t in a.statics.traits if t.is_method])
        self.assertEqual([], [t.name.name for t in a.instance.traits], "no trait for a nested function")
        self.assertEqual([["toString"]], [p.prototype_names for p in a.prototypes], "not stored on the prototype")
        from abcgen.emitters import EMITTERS
        ids = EMITTERS["ids"].emit(b)
        self.assertIn("namespace nested {\n::tolvane::Atom made(::tolvane::Atom self, int32_t x, "
                      "::tolvane::MethodEnv* env);", ids)
        self.assertIn(f"namespace nestedMethod {{\ninline constexpr uint32_t made = {made.index};", ids)
        self.assertIn("A::nested::made(::tolvane::slotAtom(args[0])", EMITTERS["entries"].emit(b))

    def test_script_store_tags_and_the_call_after_the_classes(self):
        b = lay_out("""
            @init(classes, then="Maker._start")
            script {
            package {
                @early public const FIRST:uint = 1;
                public class Maker { public static function _start():*; }
                @template("<a/>") public const made:Maker;
                @again public const BOTH:uint = 2;
                public const LAST:uint = 3;
            }
            }""")
        from abcgen.emitters import EMITTERS
        text = EMITTERS["patterns"].emit(b)
        body = text[text.index("script0::init("):]
        before = body[:body.index("aotNewClass(")]
        self.assertLess(before.index("// FIRST"), before.index("// BOTH"), "early constants first, in declared order")
        self.assertEqual(1, body.count("// FIRST"), "an early constant is stored once")
        self.assertEqual(2, body.count("// BOTH"), "an @again constant is stored before and after the classes")
        after = body[body.index("Maker::_start("):]
        self.assertLess(after.index("construct(1, argv)"), after.index("aotCoerceToTraits(env, cls->ivtable()->traits"))
        self.assertLess(after.index("aotCoerceToTraits("), after.index("// BOTH"), "declared order after the call")
        self.assertLess(after.index("// BOTH"), after.index("// LAST"))
        self.assertIn("methodForDirectCall(", after[:after.index(";")], "the method is called directly")
        abc = read_abc(block_bytes(b))
        self.assertEqual([0, 0, 0, 0], [t.value_index for t in abc.scripts[0].traits if t.kind != 4],
                         "the block carries no values for the constants the initialiser stores")

    def test_uses_get_one_record_each_in_method_order_and_reach_the_pools(self):
        b = lay_out("""
            package p {
                public class A {
                    @lazyString("hello") @multiname("zinth.utils.Dictionary") @lazyName("p.A")
                    public function f():void;
                    @lazyString("hello") public function g():void;
                }
            }""")
        uses = block_uses(b)
        self.assertEqual([("f", "hello"), ("f", "p.A"), ("g", "hello")],
                         [(m.name, str(u.value) if u.kind == "string" else f"{u.value.ns.uri}.{u.value.name}")
                          for m, u in uses.lazies])
        self.assertEqual(1, len(uses.multinames))
        _, builder = built_block(b)
        abc = read_abc(block_bytes(b))
        first, name, second = builder.lazy_indices
        self.assertEqual(("hello", first), (abc.string(first), second), "both records name the one pool string")
        self.assertEqual("A", abc.string(abc.multinames[name - 1].name))
        (index,) = builder.multiname_indices
        self.assertEqual("Dictionary", abc.string(abc.multinames[index - 1].name))

    FAULTS = (
        ('package {\n public class A {\n @handler("T::f") public function f():void; } }', "applies to native methods only"),
        ('package {\n [native(cls="AC", instance="AO", methods="auto")]\n @placeholder(all) public class A {} }',
         "takes no arguments, or 'bodies'"),
        ('package {\n @placeholder public class A {} }', "applies to native classes only"),
        ('package {\n public class A {\n @handler("isNaN") public native function f():void; } }',
         "@handler takes one C++ function name"),
        ('package {\n public class A {\n @prototype("x") function f():void;\n @prototype("x") function g():void; } }',
         "property x of the prototype is already given to f"),
        ('package {\n public class A {\n @prototype public function f():void; } }', "without modifiers"),
        ('package {\n @prototype public function f():void; }', "functions of a class only"),
        ('package {\n @nested public function f():void; }', "functions of a class only"),
        ('package {\n @early public const A:uint; }', "stores the declared value, and it has none"),
        ('package {\n @again public var a:uint = 1; }', "applies to constants of a script"),
        ('package {\n @early @again public const A:uint = 1; }', "one of @early, @again and @template"),
        ('package {\n @template public const A:Object; }', "@template takes the one string"),
        ('package {\n @template("<a/>") public const A:*; }', "a class type and no value"),
        ('package {\n public class C {\n @early public static const A:uint = 1; } }',
         "applies to constants of a script"),
        ('script {\n package {\n @early public const A:uint = 1; }\n }', "need the script's @init(classes)"),
        ('@init(then="C.m")\nscript {\n package {} }', "follows the classes of an @init(classes)"),
        ('@init(classes, then="C")\nscript {\n package {} }', 'names one static method as "Class.method"'),
        ('package {\n public class A {\n @nested static function f():void; } }', "without modifiers"),
        ('package {\n public class A {\n @nested(1) function f():void; } }', "@nested takes no arguments"),
        ('package {\n public class A {\n @nested @prototype function f():void; } }', "either nested or"),
        ('package {\n public class A {\n @lazyName("a..b") public function f():void; } }', "is not a name"),
        ('package {\n public class A {\n @lazyString(1) public function f():void; } }', "takes one string"),
        ('@include(1);\npackage {}', "@include takes one header path"),
        ('package {\n @iinit(constants) public class A {} }', "'constants' is a pattern of class initialisers"),
        ('package {\n @cinit(classes) public class A {} }', "'classes' is a pattern of script initialisers"),
        ('package {\n @cinit(constants, prototype) public class A {} }', "one pattern only"),
    )

    def test_faults(self):
        for text, words in self.FAULTS:
            with self.subTest(text=text):
                with self.assertRaises(LayoutFault) as cm:
                    lay_out(text)
                self.assertIn(words, str(cm.exception))


if __name__ == "__main__":
    unittest.main()
