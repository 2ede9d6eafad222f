"""The generated C++: golden texts of the fixture blocks, determinism, and the
facts the descriptor, adapters, thunks and interface functions must carry."""

import re
import unittest

import abcgen_testing  # noqa: F401
from abcgen_testing import check_expected, fixture, fixture_blocks, lay_out
from abcgen.emitters import EMITTERS
from abcgen.abcreader import read_abc
from abcgen.emitters.abc import block_bytes, built_block
from abcgen.emitters.descriptor import byte_rows
from abcgen.emitters.uses import block_uses
from abcgen.errors import LayoutFault
from abcgen.layout import layout_blocks
from abcgen.parser import parse_file

CPP_EMITTERS = ("ids", "slots", "descriptor", "entries", "natives", "thunks", "ifaces", "manifest", "classes",
                "patterns")


def glue_block():
    return layout_blocks([("abcglue", [parse_file(fixture("abcglue.asd"))])])[-1]


def emit_all(block, names=CPP_EMITTERS):
    return {n: EMITTERS[n].emit(block) for n in names}


class GoldenTest(unittest.TestCase):
    def test_fixture_blocks_give_the_checked_in_texts(self):
        for name, text in emit_all(glue_block()).items():
            with self.subTest(emitter=name):
                check_expected(self, f"abcglue.{name}.txt", text)
        _, events = fixture_blocks()
        for name, text in emit_all(events).items():
            with self.subTest(block="events", emitter=name):
                check_expected(self, f"events.{name}.txt", text)

    def test_the_same_input_twice_gives_identical_texts(self):
        self.assertEqual(emit_all(glue_block()), emit_all(glue_block()))
        self.assertEqual(emit_all(fixture_blocks()[1]), emit_all(fixture_blocks()[1]))


def descriptor_digest(text):
    body = re.search(r"kAbcInfo = \{\n    \{([^}]*)\}", text).group(1)
    return bytes(int(x, 16) for x in body.split(", "))


USES = """
package p {
    public class A {
        @lazyString("one") @multiname("p.A") @lazyName("p.A") @lazyString("one")
        public function f(s:String = "pooled", n:Namespace = null, any:* = 12, o:Object = undefined):void;
        @multiname("q.B") public function g():void;
    }
}"""


class DescriptorTest(unittest.TestCase):
    def test_digest_is_the_stubs(self):
        for block in (glue_block(), fixture_blocks()[1]):
            with self.subTest(block=block.name):
                stub = EMITTERS["stub"].emit(block)
                self.assertEqual(stub[4:24], descriptor_digest(EMITTERS["descriptor"].emit(block)))

    def test_descriptor_declares_the_functions_it_names_as_the_ids_header_does(self):
        # The descriptor stays clear of the ids header (and the native headers it brings):
        # it declares each entry adapter and interface function it names itself, with the
        # result type the ids header gives it.
        for block in (glue_block(), fixture_blocks()[1]):
            with self.subTest(block=block.name):
                text = EMITTERS["descriptor"].emit(block)
                ids = EMITTERS["ids"].emit(block)
                self.assertNotIn(f'#include "{block.name}.ids.h"', text)
                in_ids = dict((name, result) for result, name in
                              re.findall(r"^(uintptr_t|double|int32_t) ((?:entry|interfaces)\d+)\(", ids, re.M))
                aliases = dict(re.findall(r"^using (\w+) = (uintptr_t|double|int32_t)\(", text, re.M))
                declared = {}
                for alias, names in re.findall(r"^(EntryWord|EntryNumber|InterfaceFunction) ([^;]+);", text, re.M):
                    for name in re.split(r",\s*", names.strip()):
                        self.assertNotIn(name, declared, "declared twice")
                        declared[name] = aliases[alias]
                named = set(re.findall(r"generated::((?:entry|interfaces)\d+)", text))
                self.assertGreater(len(named), 3)
                self.assertEqual(named, set(declared))
                for name in named:
                    self.assertEqual(in_ids[name], declared[name], name)

    def test_one_lazy_record_per_use_and_null_ended_multinames(self):
        b = lay_out(USES)
        text = EMITTERS["descriptor"].emit(b)
        builder = built_block(b)[1]
        f = next(m for m in b.methods if m.name == "f")
        records = re.findall(r"\{(\d+), reinterpret_cast<::tolvane::AotMethodCode>\(&::tolvane::(\w+)\), (\d+)\}",
                             text)
        self.assertEqual([(str(f.index), "resolveLazyString", str(builder.lazy_indices[0])),
                          (str(f.index), "resolveLazyName", str(builder.lazy_indices[1])),
                          (str(f.index), "resolveLazyString", str(builder.lazy_indices[2]))], records)
        self.assertEqual(builder.lazy_indices[0], builder.lazy_indices[2], "one pool string, two records")
        self.assertIn("uintptr_t* lazyCells[3] = {};", text)
        self.assertIn("uintptr_t lazyStorage[3] = {};", text)
        self.assertIn("multinameCells[3] = {&multinameRecords[0], &multinameRecords[1], nullptr};", text)
        indices = ", ".join(map(str, builder.multiname_indices))
        self.assertIn(f"const uint32_t multinameIndices[2] = {{{indices}}};", text)
        ids = EMITTERS["ids"].emit(b)
        self.assertIn("inline constexpr uint32_t f_0 = 0;\ninline constexpr uint32_t f_1 = 1;\n"
                      "inline constexpr uint32_t f_2 = 2;", ids)
        self.assertIn("inline constexpr uint32_t g_0 = 1;", ids)

    def test_defaults_that_need_the_pool_or_a_constant(self):
        b = lay_out(USES)
        text = EMITTERS["entries"].emit(b)
        pooled = built_block(b)[1].pools.string("pooled")
        self.assertIn(f"argc > 0 ? ::tolvane::slotPointer<::tolvane::String>(args[1]) : "
                      f"env->method()->pool()->getString({pooled})", text)
        self.assertIn(": nullptr;", text)
        self.assertIn("argc > 2 ? ::tolvane::slotAtom(args[3]) : ::tolvane::integerToAtom(12)", text)
        self.assertIn("argc > 3 ? ::tolvane::slotAtom(args[4]) : ::tolvane::kNullObjectAtom", text,
                      "undefined as an Object default is null")


    def test_untyped_defaults_outside_the_integer_atom_range_are_boxed_on_each_call(self):
        b = lay_out("package {\n public class C { public function f(a:* = 4294967295.0, b:* = 0.5, "
                    "c:* = 268435455):void; } }")
        text = EMITTERS["entries"].emit(b)
        self.assertIn("::tolvane::coreOf(env)->doubleToAtom(4294967295.0)", text)
        self.assertIn("::tolvane::coreOf(env)->doubleToAtom(0.5)", text)
        self.assertIn("::tolvane::integerToAtom(268435455)", text)
        self.assertIn('#include "vm/compiled/CompiledConversions.h"', text)

def c_string_bytes(text):
    """The bytes of the adjacent C string literals of `text` (printable characters and
    octal escapes, as the descriptor writes them)."""
    out = bytearray()
    for literal in re.findall(r'"((?:[^"\\]|\\[0-7]{3})*)"', text):
        for plain, octal in re.findall(r'([^\\])|\\([0-7]{3})', literal):
            out.append(ord(plain) if plain else int(octal, 8))
    return bytes(out)


class AbcBytesTest(unittest.TestCase):
    def test_the_literal_reads_back_as_the_blocks_bytes(self):
        # The fixture blocks hold every kind of byte: quotes, backslashes, question marks,
        # digits after an escape, high and zero bytes.
        for block in (glue_block(), fixture_blocks()[1]):
            with self.subTest(block=block.name):
                text = EMITTERS["descriptor"].emit(block)
                data = block_bytes(block)
                literal = text[text.index("kAbcBytes["):text.index('";\n', text.index("kAbcBytes[")) + 1]
                self.assertIn(f"kAbcBytes[{len(data) + 1}] =", literal)
                self.assertEqual(data, c_string_bytes(literal))
        for byte in b'"\\?\x00\x7f\xff\n':
            self.assertEqual(bytes([byte]), c_string_bytes(f'"{byte_rows(bytes([byte]))[0].strip()[1:-1]}"'))
            self.assertRegex(byte_rows(bytes([byte]))[0], r'^    "\\[0-7]{3}"$')


SPLIT_PACKAGES = "\n".join(f"""package {name} {{
 @placeholder(bodies) public class C{k} {{ public function C{k}(x:int = {k}); public function f(s:String):Number;
   {"".join(f"public function g{j}(a:int, b:Number = 1.5):int; " for j in range(k * 3))}
   public static const length:int = {k}; }} }}""" for k, name in enumerate(("d.one", "a", "c.two", "b", "e")))


class SplitTest(unittest.TestCase):
    @staticmethod
    def methods(text):
        """(method index, package) of each function of a generated file, from its comment."""
        return [(int(n), pkg) for n, pkg in re.findall(r"^// #(\d+) ([a-z.]+)::C\d", text, re.M)]

    def test_parts_hold_each_function_once_and_whole_packages_in_name_order(self):
        block = lay_out(SPLIT_PACKAGES)
        for name in ("patterns", "entries"):
            whole = EMITTERS[name].emit(block)
            self.assertEqual([whole], EMITTERS[name].emit_parts(block, 1), "one part is the unsplit file")
            self.assertEqual({"a", "b", "c.two", "d.one", "e"}, {p for _, p in self.methods(whole)})
            for count in (2, 3, 7):
                with self.subTest(emitter=name, parts=count):
                    parts = EMITTERS[name].emit_parts(block, count)
                    self.assertEqual(count, len(parts))
                    found = [self.methods(p) for p in parts]
                    self.assertCountEqual(self.methods(whole), sum(found, []))
                    packages = [sorted({p for _, p in f}) for f in found]
                    flat = sum(packages, [])
                    self.assertEqual(sorted(set(flat)), flat, "a package in two parts, or out of name order")
                    for f in found:
                        for package in {p for _, p in f}:
                            indices = [n for n, p in f if p == package]
                            self.assertEqual(sorted(indices), indices, "method-index order inside a package")
                    if count <= 3:
                        self.assertTrue(all(found), "no part stays empty while packages remain")
                    for part in parts:
                        self.assertIn(f'#include "{block.name}.ids.h"', part)

    def test_an_adapter_of_another_part_finds_its_body_by_the_same_name(self):
        block = lay_out(SPLIT_PACKAGES)
        bodies = "".join(EMITTERS["patterns"].emit_parts(block, 3))
        for part in EMITTERS["entries"].emit_parts(block, 2):
            for call in re.findall(r"return .*?(C\d::[a-z0-9]+)\(", part):
                self.assertIn(f" {call}(", bodies)

class ClassTableTest(unittest.TestCase):
    def test_records_ascend_and_creators_follow_the_pattern(self):
        text = EMITTERS["classes"].emit(glue_block())
        rows = re.findall(r"\{(&generated::create(\d+)|nullptr), (-?\d+|::tolvane::NativeClassEntry::kEndClassIndex), ", text)
        indices = [int(i) for _, _, i in rows[:-1]]
        self.assertEqual(sorted(indices), indices)
        compiled = next(c.index for c in glue_block().classes if c.name.name == "Compiled")
        self.assertEqual([c for _, c, _ in rows[:-1]], [str(i) if i != compiled else "" for i in indices],
                         "each record its own creator; none for a class without a class-object class")
        self.assertTrue(rows[-1][2].endswith("kEndClassIndex"))
        thing = text[text.index("generated::create11("):]
        thing = thing[:thing.index("\n}")]
        self.assertIn("uint64_t{sizeof(::tolvane::GlueThingClass)} + (uint64_t{t->instanceSize()} - t->nativeSize())",
                      thing, "summed in 64 bits")
        self.assertIn("if (size > UINT32_MAX)\n        ::Krgc::GCHeap::instance()->abortObjectTooLarge();", thing)
        self.assertIn("::Krgc::GC::kZero | ::Krgc::GC::kContainsPointers | ::Krgc::GC::kFinalize | "
                      "::Krgc::GC::kRCObject", thing)
        self.assertIn("auto* const self = ::new (memory) ::tolvane::GlueThingClass(cvtable);", thing)
        self.assertLess(thing.index("Thing::classHook(self);"), thing.index("self->installPlainPrototype();"))
        self.assertNotIn("classHook", text[:text.index("generated::create11(")], "only where the class asks")
        self.assertIn("void classHook(::tolvane::GlueThingClass* self);", EMITTERS["ids"].emit(glue_block()))

    def test_a_placeholder_class_gets_a_raising_class_object_class_of_the_record_size(self):
        b = glue_block()
        classes, slots = EMITTERS["classes"].emit(b), EMITTERS["slots"].emit(b)
        self.assertIn("class GlueLaterClass final : public ::tolvane::ClassClosure {", slots)
        self.assertIn("    GlueLaterClassSlots slots;\n};", slots, "its class-side slots as the last member")
        self.assertIn("::new (memory) ::tolvane::aot::abcglue::placeholder::GlueLaterClass(cvtable);", classes)
        self.assertIn("{&generated::create14, 14, sizeof(::tolvane::aot::abcglue::placeholder::GlueLaterClass), ",
                      classes)
        self.assertIn(", 0, 0, 0},  // glue.Later", classes, "plain instances until the owner exists")
        for member in ("call", "construct"):
            body = classes[classes.index(f"placeholder::GlueLaterClass::{member}("):]
            self.assertIn('kNotImplementedError, core()->newStringFromUtf8CString("glue::Later")',
                          body[:body.index("\n}")])
        # Its natives raise as tagged ones do; its constructor takes a plain object.
        thunks, ids = EMITTERS["thunks"].emit(b), EMITTERS["ids"].emit(b)
        self.assertIn('aotNotImplemented(env, "glue::Later/soon");', thunks)
        self.assertIn('aotNotImplemented(env, "glue::Later$/make");', thunks)
        self.assertIn("::tolvane::Atom iinit(::tolvane::ScriptObject* self, ::tolvane::MethodEnv* env);", ids)
        self.assertNotIn("GlueLaterObject", ids)

    def test_generated_placeholder_bodies(self):
        b = lay_out("""package {
 [native(cls="LaterClass", instance="LaterObject", methods="auto")]
 @placeholder(bodies) public class Later { public function Later(x:int = 0); public function f(s:String):Number;
   public static const length:int = 3; @prototype function g():*; }
 [native(cls="LaterClass2", instance="LaterObject2", methods="auto")]
 @placeholder public class Tagged { public function Tagged(); }
 public class Plain { @placeholder public function h(a:*):void; public function k():void; } }""")
        text = EMITTERS["patterns"].emit(b)
        for scope, name, signature in (
                ("Later", "iinit", "::tolvane::Atom Later::iinit(::tolvane::ScriptObject*, int32_t, "
                                   "::tolvane::MethodEnv* env)"),
                ("Later", "f", "double Later::f(::tolvane::ScriptObject*, ::tolvane::String*, "
                               "::tolvane::MethodEnv* env)"),
                ("Later", "g", "::tolvane::Atom Later::prototype::g(::tolvane::Atom, ::tolvane::MethodEnv* env)"),
                ("Plain", "h", "void Plain::h(::tolvane::ScriptObject*, ::tolvane::Atom, ::tolvane::MethodEnv* env)")):
            with self.subTest(method=name):
                body = text[text.index(signature):]
                self.assertIn("::tolvane::aotNotImplemented(env, ", body[:body.index("\n}")])
        # The initialiser of a class with generated bodies stores its constants; nothing else is generated.
        cinit = text[text.index("Later::cinit("):]
        self.assertIn("self->storeSlotFromAtom(0, ::tolvane::integerToAtom(3));  // length", cinit[:cinit.index("\n}")])
        for absent in ("Tagged::iinit(", "Tagged::cinit(", "Plain::k(", "Plain::iinit("):
            self.assertNotIn(absent, text, "hand-written")
        with self.assertRaises(LayoutFault):
            lay_out("package {\n public class C { @placeholder @storeSlots public function C(); } }")

    def test_a_placeholder_class_object_without_slots_is_a_plain_one_in_size(self):
        ids = EMITTERS["ids"].emit(lay_out(
            'package {\n [native(cls="NoSlotsClass", instance="NoSlotsObject", methods="auto")]\n'
            ' @placeholder public class NoSlots { public function NoSlots(); } }'))
        self.assertIn("static_assert(sizeof(::tolvane::aot::b0::placeholder::NoSlotsClass) == "
                      "::tolvane::ObjectLayout::kClassClosureSize, \"NoSlotsClass adds no member to a class object\");",
                      ids)
        self.assertNotIn("distinct native sizes", ids[ids.index("NoSlotsClass"):])

    def test_a_placeholder_class_with_the_plain_class_object_still_gets_a_raising_one(self):
        b = lay_out('package p {\n [native(cls="ClassClosure", instance="ScriptObject", methods="auto")]\n'
                    ' @placeholder public class Soon { public static var n:int; } }')
        slots, classes = EMITTERS["slots"].emit(b), EMITTERS["classes"].emit(b)
        self.assertIn("class SoonClass final : public ::tolvane::ClassClosure {", slots)
        self.assertIn("    SoonClassSlots slots;", slots)
        self.assertIn('newStringFromUtf8CString("p::Soon")', classes)
        self.assertIn("sizeof(::tolvane::aot::b0::placeholder::SoonClass), ", classes)

    def test_own_construct_comes_from_the_metadata(self):
        b = lay_out('package {\n [native(cls="AClass", instance="AObject", customconstruct="true")]\n'
                    ' public class A {} }')
        self.assertIn("sizeof(::tolvane::AObject), 0, 1},  // A", EMITTERS["classes"].emit(b))


def body_of(text, start, end="\n}"):
    """The text of a generated function, from `start` to its closing brace."""
    body = text[text.index(start):]
    return body[:body.index(end)]


class PatternTest(unittest.TestCase):
    def test_constant_stores_cover_the_constants_in_declared_order_and_only_where_tagged(self):
        b = lay_out('package p {\n @cinit(constants) public class A {\n public static const Z:int = 3;\n'
                    ' public static var v:int = 9;\n public static const A:String = "a";\n'
                    ' public static const N:Number; } \n public class B { public static const Q:int = 1; } }')
        text = EMITTERS["patterns"].emit(b)
        body = body_of(text, "A::cinit(")
        stores = re.findall(r"storeSlotFromAtom\((\d+), .*?\);  // (\w+)", body)
        self.assertEqual(["Z", "A", "N"], [name for _, name in stores], "constants only, in declared order")
        self.assertIn("core->doubleToAtom(std::numeric_limits<double>::quiet_NaN())", body, "a Number starts as NaN")
        self.assertIn("MethodFrameGuard frame(core, env);", body)
        self.assertLess(body.index("MethodFrameGuard"), body.index("throwNullReceiverError"))
        self.assertNotIn("B::cinit", text, "an untagged initialiser is hand-written")


    def test_prototype_installation_follows_the_pattern_of_the_core_classes(self):
        b = glue_block()
        text = EMITTERS["patterns"].emit(b)
        body = body_of(text, "Proto::cinit(")
        steps = [body.index(s) for s in ("storeSlotFromAtom(0, ::tolvane::integerToAtom(2));  // SIZE",
                                          "aotNewFunction(env, &functionCell", "&nametoString,",
                                          "&nametoLocaleString,", "&namevalueOf,", "_dontEnumPrototype(")]
        self.assertEqual(sorted(steps), steps, "constants, closures under their names, then the marking")
        self.assertEqual(2, body.count("aotNewFunction("), "one closure per function, the shared one once")
        self.assertEqual(3, body.count("aotSetPropertyOfAtomToAtom(toplevel, &name"))
        self.assertIn("_dontEnumPrototype(toplevel->objectClass, prototype == ::tolvane::kUndefinedAtom ? "
                      "::tolvane::kNullObjectAtom : prototype", body)
        # The names are strings of the block's pool.
        abc = read_abc(EMITTERS["abc"].emit(b))
        for name in ("toString", "toLocaleString", "valueOf"):
            index = int(re.search(r"name" + name + r"\(publicNamespace, pool->getString\((\d+)\)\)", body).group(1))
            self.assertEqual(name, abc.string(index))
        with self.assertRaises(LayoutFault) as cm:
            EMITTERS["patterns"].emit(lay_out('package p {\n @cinit(prototype) public class A {\n'
                                              ' @prototype function f():void; } }'))
        self.assertIn("no Object._dontEnumPrototype", str(cm.exception))

    def test_script_initialisers_create_their_classes_bases_first_then_store_the_constants(self):
        b = lay_out('@init(classes)\nscript {\npackage p {\n public interface I {}\n'
                    ' public class A implements I {}\n public class B extends A {}\n'
                    ' public const K:int = 12;\n public var v:int = 3; } }')
        text = EMITTERS["patterns"].emit(b)
        body = body_of(text, "::init(", "\n}\n")
        self.assertIn("::tolvane::Traits* classCell", text)
        order = [body.index(f"  // p.{n}") for n in ("I", "A", "B")]
        self.assertEqual(sorted(order), order, "in the order of the script's slots")
        i_block = body[order[0]:order[1]]
        self.assertIn("scopeTypes, 1, scopeValues, nullptr,", i_block, "an interface: the global only, no base")
        b_block = body[order[2]:]
        self.assertEqual(2, b_block.count("aotDefinedClass("), "Object, then A, read back from their globals")
        self.assertIn("scopeTypes, 3, scopeValues, scope1,", b_block, "A is the base, its class object the last scope")
        # The scope types: the script's Traits for the global, no cell for
        # Object (not a class of the block), A's class cell for A.
        a_index = next(c.index for c in b.classes if str(c.name) == "p.A")
        self.assertRegex(b_block, r"scopeTypes\[\] = \{&::[\w:]+::kAbcInfo\.scriptTraits\[0\], nullptr, "
                                  r"&classCell%d\};" % a_index)
        self.assertNotIn("extern", text, "every cell it names is its own")
        # Names through the block's multiname records: Object and A for B's
        # scopes, each class's own for its store.
        records = [int(k) for k in re.findall(r"kAbcInfo\.multinameCells\[(\d+)\]", body)]
        self.assertEqual(list(range(len(records))), records, "one record per use, in order")
        self.assertEqual(3, len(re.findall(r"setPropertyChecked\(env, [^,]*multinameCells\[\d+\], self, cls->toAtom\(\)\);",
                                           body)))
        uses = [str(u.value) for _, u in block_uses(b).multinames]
        self.assertEqual(["p.I", "Object", "p.A", "Object", "p.A", "p.B"], uses)
        stores = re.findall(r"storeSlotFromAtom\(\d+, (.*?)\);  // (\w+)", body)
        self.assertEqual([("::tolvane::integerToAtom(12)", "K")], stores, "then the constants, not the variables")
        self.assertGreater(body.index("storeSlotFromAtom"), body.index("  // p.B"))

    def test_script_initialisers_follow_the_slot_order_and_refuse_a_base_created_later(self):
        b = lay_out('@init(classes)\nscript {\npackage p {\n @index(1) public class Z {}\n'
                    ' @index(0) public class Y {} } }')
        body = body_of(EMITTERS["patterns"].emit(b), "::init(", "\n}\n")
        self.assertLess(body.index("  // p.Z"), body.index("  // p.Y"), "slot order, not class-index order")
        with self.assertRaises(LayoutFault):
            EMITTERS["patterns"].emit(lay_out('@init(classes)\nscript {\npackage p {\n @index(0) @slot(2) public class A {}\n'
                                              ' @index(1) @slot(1) public class B extends A {} } }'))

    def test_script_initialisers_name_the_cells_of_bases_another_script_creates(self):
        b = lay_out('@init(classes)\nscript {\npackage p {\n public class A {} } }\n'
                    '@init(classes)\nscript {\npackage q {\n import p.A;\n public class B extends A {} } }')
        text = EMITTERS["patterns"].emit(b)
        a_index = next(c.index for c in b.classes if str(c.name) == "p.A")
        self.assertEqual(1, len(re.findall(r"^::tolvane::Traits\* classCell%d;$" % a_index, text, re.M)),
                         "A's cell, defined once")
        self.assertEqual(1, text.count(f"extern ::tolvane::Traits* classCell{a_index};"), "declared for B's script")
        body = body_of(text, "script1::init(", "\n}\n")
        self.assertIn(f"nullptr, &classCell{a_index}}};", body)

    def test_slot_storing_constructors_call_the_base_directly_even_in_another_block(self):
        b = lay_out('package p {\n public class P {\n @storeSlots public function P(x:int, s:String = "s");\n'
                    ' public var s:String;\n public var x:int; } }')
        text = EMITTERS["patterns"].emit(b)
        self.assertIn('#include "core.ids.h"', text)
        body = body_of(text, "P::iinit(")
        self.assertIn("::tolvane::aot::core::Object::iinit(self->toAtom(), (*::tolvane::aot::core::kAbcInfo.abcEnvCell)"
                      "->methodForDirectCall(::tolvane::aot::core::Object::kIinit));", body)
        stores = re.findall(r"storeSlotFromAtom\(\d+, (.*?)\);  // (\w+)", body)
        self.assertEqual([("core->intToAtom(x)", "x"), ("s ? s->toAtom() : ::tolvane::kNullStringAtom", "s")], stores,
                         "in parameter order")
        self.assertLess(body.index("Object::iinit"), body.index("storeSlotFromAtom"), "the base constructor first")

    def test_slot_storing_constructor_faults(self):
        base = 'package p {\n public class B { public function B(n:int, m:String); }\n'
        for text, words in (
                (base + ' public class C extends B {\n @storeSlots public function C(n:Number); } }',
                 "does not have the type of"),
                (base + ' public class C extends B {\n @storeSlots public function C(n:int); } }', "has no default"),
                (base + ' public class C extends B {\n @storeSlots public function C(a:int, b:String, c:int); } }',
                 "takes 2"),
                (base + ' public class C extends B {\n @storeSlots(1) public function C(); } }', "takes no arguments")):
            with self.subTest(text=text):
                with self.assertRaises(LayoutFault) as cm:
                    EMITTERS["patterns"].emit(lay_out(text))
                self.assertIn(words, str(cm.exception))


class IdsNameTest(unittest.TestCase):
    def test_members_named_like_the_headers_own_scopes_are_renamed(self):
        # A method offset and a slot disp beside the scopes offset and disp of the same class.
        ids = EMITTERS["ids"].emit(lay_out("""package p { public class A {
            public var disp:Number; public var errno:uint; public function offset(dx:Number):void;
            public static const BIG_ENDIAN:String = "bigEndian";
            public function inum():int; } }"""))
        self.assertIn("namespace offset {", ids)
        self.assertIn("namespace disp {", ids)
        self.assertIn(" offset_(::tolvane::ScriptObject* self, double dx, ::tolvane::MethodEnv* env);", ids)
        self.assertIn(" inum_(::tolvane::ScriptObject* self, ::tolvane::MethodEnv* env);", ids)
        self.assertIn("disp_ = ", ids)
        self.assertIn("errno_ = ", ids)  # macros of the C library
        self.assertIn("BIG_ENDIAN_ = ", ids)


class ManifestTest(unittest.TestCase):
    def test_digest_counts_and_ids_match_the_block(self):
        import json
        b = glue_block()
        manifest = json.loads(EMITTERS["manifest"].emit(b))
        self.assertEqual(EMITTERS["stub"].emit(b)[4:].hex(), manifest["digest"])
        self.assertEqual(len(b.methods), manifest["counts"]["methods"])
        self.assertEqual([m.index for m in b.methods], [m["index"] for m in manifest["methods"]])
        thing = next(c for c in manifest["classes"] if c["name"] == "glue.Thing")
        scale = next(m for m in b.methods if m.name == "scale")
        self.assertEqual({"disp": scale.trait.disp_id, "method": scale.index}, thing["instance"]["method scale"])
        self.assertEqual({"slot": 6}, thing["instance"]["ratio"])
        natives = [m for m in manifest["methods"] if m["native"]]
        self.assertTrue(natives and not any(m["code"] for m in natives))


class NativeGlueTest(unittest.TestCase):
    def test_thunks_are_shared_by_signature_and_placeholders_raise(self):
        b = glue_block()
        natives = EMITTERS["natives"].emit(b)
        thunks = EMITTERS["thunks"].emit(b)
        rows = re.findall(r"&generated::(\w+)\)+, (\d+)\},  // (\S+)", natives)
        by_method = {name: thunk for thunk, _, name in rows}
        self.assertEqual(by_method["glue::Thing/scale"], by_method["glue::Thing/shift"])
        self.assertNotEqual(by_method["glue::Thing/scale"], by_method["glue::Thing/nudge"])
        ids = [int(i) for _, i, _ in rows]
        self.assertEqual(sorted(ids), ids)
        self.assertIn("kEndMethodId}", natives)
        self.assertIn('::tolvane::aotNotImplemented(env, "glue::Thing/later");', thunks)
        self.assertEqual(len(set(by_method.values())),
                         thunks.count("generated::thunk") + thunks.count("generated::placeholder"))

    def test_a_native_without_a_class_to_call_needs_a_handler(self):
        # A package-level native is refused without its handler when the block is laid out,
        # a placeholder included (its owner will need the name).
        for text in ("package {\n public native function f():void; }",
                     "package {\n @placeholder public native function f():void; }"):
            with self.subTest(text=text), self.assertRaises(LayoutFault) as cm:
                lay_out(text)
            self.assertIn("b0.asd:2: package-level native function f names its handler with @handler",
                          str(cm.exception))
        text = EMITTERS["natives"].emit(lay_out('package {\n @handler("Toplevel::f") public native function f(x:int):void; }'))
        self.assertIn("::tolvane::Toplevel::f(self, x);", text)

    def test_a_native_of_a_class_whose_metadata_names_class_closure_calls_its_member(self):
        decl = ('package {{\n [native(cls="CC", instance="{0}", methods="auto")]\n'
                ' public dynamic class K {{ public native function get p():*; }} }}')
        text = EMITTERS["natives"].emit(lay_out(decl.format("ClassClosure")))
        self.assertIn("return self->get_p();", text)
        with self.assertRaises(LayoutFault):
            EMITTERS["natives"].emit(lay_out('package {\n public dynamic class K { public native function get p():*; } }'))


class InterfaceFunctionTest(unittest.TestCase):
    # The core block's ByteArray map: runs of numbers onto runs of dispatch ids.
    BYTE_ARRAY = [(0, 4)] + [(n, n + 15) for n in range(1, 13)] + [(13, 38), (14, 31)] \
        + [(n, n + 27) for n in range(15, 19)] + [(n, n - 14) for n in range(19, 30)] + [(30, 30)] \
        + [(n, n + 11) for n in range(31, 35)]

    BYTE_ARRAY_DECLS = """
        package zinth.utils {
            public interface IDataInput {
                function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
                function readBoolean():Boolean; function readByte():int; function readUnsignedByte():uint;
                function readShort():int; function readUnsignedShort():uint; function readInt():int;
                function readUnsignedInt():uint; function readFloat():Number; function readDouble():Number;
                function readMultiByte(length:uint, charSet:String):String; function readUTF():String;
                function readUTFBytes(length:uint):String; function get bytesAvailable():uint;
                function readObject():*;
                function get objectEncoding():uint; function set objectEncoding(version:uint):void;
                function get endian():String; function set endian(type:String):void;
            }
            public interface IDataOutput {
                function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
                function writeBoolean(value:Boolean):void; function writeByte(value:int):void;
                function writeShort(value:int):void; function writeInt(value:int):void;
                function writeUnsignedInt(value:uint):void; function writeFloat(value:Number):void;
                function writeDouble(value:Number):void; function writeMultiByte(value:String, charSet:String):void;
                function writeUTF(value:String):void; function writeUTFBytes(value:String):void;
                function writeObject(object:*):void;
                function get objectEncoding():uint; function set objectEncoding(version:uint):void;
                function get endian():String; function set endian(type:String):void;
            }
            public class ByteArray implements IDataInput, IDataOutput {
                @disp(4) public function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
                @disp(5) public function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
                public function writeBoolean(value:Boolean):void; public function writeByte(value:int):void;
                public function writeShort(value:int):void; public function writeInt(value:int):void;
                public function writeUnsignedInt(value:uint):void; public function writeFloat(value:Number):void;
                public function writeDouble(value:Number):void;
                public function writeMultiByte(value:String, charSet:String):void;
                public function writeUTF(value:String):void; @disp(15) public function writeUTFBytes(value:String):void;
                @disp(16) public function readBoolean():Boolean; public function readByte():int;
                public function readUnsignedByte():uint; public function readShort():int;
                public function readUnsignedShort():uint; public function readInt():int;
                public function readUnsignedInt():uint; public function readFloat():Number;
                public function readDouble():Number; public function readMultiByte(length:uint, charSet:String):String;
                public function readUTF():String; @disp(27) public function readUTFBytes(length:uint):String;
                @disp(28) public function get length():uint; public function set length(value:uint):void;
                @disp(30) public function writeObject(object:*):void; @disp(31) public function readObject():*;
                public function deflate():void; private function _compress(algorithm:String):void;
                public function inflate():void; private function _uncompress(algorithm:String):void;
                public function toString():String; private function _toString():String;
                @disp(38) public function get bytesAvailable():uint;
                @disp(40) public function get position():uint; public function set position(offset:uint):void;
                @disp(42) public function get objectEncoding():uint;
                public function set objectEncoding(version:uint):void;
                @disp(44) public function get endian():String; public function set endian(type:String):void;
                @disp(46) public function clear():void;
                public function compress(algorithm:String = "zlib"):void;
                @disp(48) public function uncompress(algorithm:String = "zlib"):void;
            }
        }"""

    def test_the_byte_array_map_from_its_declarations(self):
        # Object's three methods take disp ids 1 to 3, as in the core block.
        core = abcgen_testing.MINI_CORE.replace(
            "AS3 function hasOwnProperty(V:* = undefined):Boolean;",
            "AS3 function hasOwnProperty(V:* = undefined):Boolean; AS3 function isPrototypeOf(V:* = undefined):Boolean;"
            " AS3 function propertyIsEnumerable(V:* = undefined):Boolean;")
        from abcgen.parser import parse_text
        b = layout_blocks([("core", [parse_text(core + self.BYTE_ARRAY_DECLS, "core.asd")])])[-1]
        byte_array = next(c for c in b.classes if c.name.name == "ByteArray")
        self.assertEqual(self.BYTE_ARRAY, b.interface_bindings(byte_array))
        text = EMITTERS["ifaces"].emit(b)
        self.assertIn(f"int32_t generated::interfaces{byte_array.index}(int32_t number)", text)
        self.assertEqual(1, text.count("int32_t generated::interfaces"), "only ByteArray has a function")
        self.assertIn("if (n >= 1u && n <= 12u) {\n        return static_cast<int32_t>(n - 1u) + 16;", text)

    def test_runs_and_singles_and_unknown_numbers(self):
        from abcgen.emitters.ifaces import binding_function

        class Cls:
            name, index = "zinth.utils.ByteArray", 7
        text = binding_function(Cls, self.BYTE_ARRAY)
        # Evaluate the generated conditions for every number of interest.
        tests = re.findall(r"if \((?:n >= (\d+)u && )?n (<=|==) (\d+)u\) \{\n\s+return (.*);", text)

        def run(number):
            n = number & 0xFFFFFFFF
            for low, op, high, result in tests:
                low = int(low or 0)
                if (op == "==" and n == int(high)) or (op == "<=" and low <= n <= int(high)):
                    m = re.fullmatch(r"static_cast<int32_t>\(n(?: - (\d+)u)?\) \+ (\d+)|(\d+)", result)
                    if m.group(3):
                        return int(m.group(3))
                    return n - int(m.group(1) or 0) + int(m.group(2))
            return -1
        self.assertEqual(dict(self.BYTE_ARRAY), {n: run(n) for n in range(35)})
        for other in (35, 63, 0xFFFFFFFF, -1):
            self.assertEqual(-1, run(other), other)


if __name__ == "__main__":
    unittest.main()
