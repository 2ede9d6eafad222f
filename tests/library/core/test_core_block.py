"""The core block's declarations (library/core/decl): class indices, scripts and their
contents, and the native-class records, laid out by the generator."""

import glob
import math
import os
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "abcgen"))

from abcgen.layout import layout_blocks  # noqa: E402
from abcgen.model import AS3_NAMESPACE_URI, ClassModel  # noqa: E402
from abcgen.errors import LayoutFault  # noqa: E402
from abcgen.parser import parse_file, parse_text  # noqa: E402

DECLS = sorted(glob.glob(os.path.join(ROOT, "library", "core", "decl", "*.asd")))

ERRORS = ("DefinitionError", "EvalError", "RangeError", "ReferenceError", "SecurityError", "SyntaxError",
          "TypeError", "URIError", "VerifyError", "UninitializedError", "ArgumentError")

# Class index -> (package, name), as the native-class and error tables number them.
CLASSES = dict(enumerate(
    [("", "Object"), ("", "Class"), ("", "Function"), ("", "Namespace"), ("", "Boolean"), ("", "Number"),
     ("", "int"), ("", "uint"), ("", "String"), ("", "Array"), ("__AS3__.vec", "Vector"),
     ("__AS3__.vec", "Vector$object"), ("__AS3__.vec", "Vector$int"), ("__AS3__.vec", "Vector$uint"),
     ("__AS3__.vec", "Vector$double"), ("", "MethodClosure"), ("", "Math"), ("", "Error")]
    + [("", e) for e in ERRORS]
    + [("zinth.errors", "IOError"), ("zinth.errors", "MemoryError"), ("zinth.errors", "EOFError"),
       ("", "RegExp"), ("", "Date"), ("", "XML"), ("", "XMLList"), ("", "QName"),
       ("zinth.utils", "IDataInput"), ("zinth.utils", "IDataOutput"), ("zinth.utils", "CompressionAlgorithm"),
       ("zinth.utils", "ByteArray")]))

# Script index -> the classes its global holds, in slot order (the order its initialiser creates them).
SCRIPT_CLASSES = {
    0: ["Math"],
    1: ["Error", *ERRORS, "IOError", "EOFError", "MemoryError"],
    2: ["RegExp"], 3: ["Date"], 4: ["XML", "XMLList", "QName"],
    5: ["IDataInput"], 6: ["IDataOutput"], 7: ["ByteArray", "CompressionAlgorithm"],
    8: ["Object", "Class", "Function", "MethodClosure", "Namespace", "Boolean", "Number", "int", "uint",
        "String", "Array", "Vector", "Vector$object", "Vector$int", "Vector$uint", "Vector$double"],
}

GLOBAL_NATIVES = ("bugzilla", "decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent", "isNaN",
                  "isFinite", "parseInt", "parseFloat", "escape", "unescape", "isXMLName")
TEMPLATES = ("extendsXml", "implementsXml", "constructorXml", "constantXml", "variableXml", "accessorXml",
             "methodXml", "parameterXml", "metadataXml", "argXml", "typeXml", "factoryXml")
FLAGS = ("HIDE_NSURI_METHODS", "INCLUDE_BASES", "INCLUDE_INTERFACES", "INCLUDE_VARIABLES", "INCLUDE_ACCESSORS",
         "INCLUDE_METHODS", "INCLUDE_METADATA", "INCLUDE_CONSTRUCTOR", "INCLUDE_TRAITS", "USE_ITRAITS",
         "HIDE_OBJECT", "ZINTH10_FLAGS")
# The entry script's definitions, in the order of its traits.
ENTRY_SCRIPT = ["AS3", *SCRIPT_CLASSES[8][:11], *GLOBAL_NATIVES, "NaN", "Infinity", "undefined",
                *SCRIPT_CLASSES[8][11:], "describeTypeJSON", *TEMPLATES,
                "describeParams", "describeMetadata", "finish", "describeTraits", *FLAGS,
                "describeType", "getQualifiedClassName", "getQualifiedSuperclassName"]

# Class indices whose class object constructs its instances itself.
OWN_CONSTRUCT = {0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 32, 33, 34, 35, 36}


def core_block():
    return layout_blocks([("builtin", [parse_file(p) for p in DECLS])])[-1]


class CoreBlockTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.block = core_block()

    def test_every_class_sits_at_its_index(self):
        self.assertEqual(41, len(self.block.classes))
        for cls in self.block.classes:
            with self.subTest(index=cls.index):
                package, name = CLASSES[cls.index]
                self.assertEqual(name, cls.name.name)
                self.assertEqual(package, cls.name.ns.uri)

    def test_nine_scripts_hold_their_classes_in_creation_order(self):
        self.assertEqual(9, len(self.block.scripts))
        for script in self.block.scripts:
            with self.subTest(script=script.index):
                classes = [t.name.name for t in script.traits.traits if t.kind == "class"]
                self.assertEqual(SCRIPT_CLASSES[script.index], classes)
                slots = [t.slot_id for t in script.traits.traits if t.is_slot or t.kind == "class"]
                self.assertEqual(sorted(slots), slots)

    def test_hidden_classes_live_in_the_block_private_and_vector_internal_namespaces(self):
        kinds = {c.name.name: c.name.ns.kind for c in self.block.classes}
        self.assertEqual("private", kinds["MethodClosure"])
        for name in ("Vector$object", "Vector$int", "Vector$uint", "Vector$double"):
            self.assertEqual("internal", kinds[name], name)
        self.assertEqual("package", kinds["Vector"])

    def test_error_bases_follow_the_error_tree(self):
        bases = {c.name.name: (c.base.name.name if c.base else None) for c in self.block.classes}
        for name in (*ERRORS, "IOError", "MemoryError"):
            self.assertEqual("Error", bases[name], name)
        self.assertEqual("IOError", bases["EOFError"])
        self.assertEqual("Function", bases["MethodClosure"])
        self.assertEqual("Object", bases["Error"])
        self.assertIsNone(bases["Object"])

    def test_native_class_records_and_their_own_construct_bits(self):
        natives = self.block.native_classes
        self.assertEqual(35, len(natives))
        indices = [c.index for c in natives]
        self.assertEqual(sorted(set(range(41)) - {29, 30, 31, 37, 38, 39}), indices)
        for cls in natives:
            with self.subTest(cls=cls.name.name):
                own = cls.native().get("customconstruct") == "true"
                self.assertEqual(cls.index in OWN_CONSTRUCT, own)
                self.assertEqual("auto", cls.native()["methods"])

    def test_error_classes_name_their_generated_native_pairs(self):
        for cls in self.block.classes[18:29]:
            with self.subTest(cls=cls.name.name):
                self.assertEqual(f"{cls.name.name}Class", cls.native()["cls"])
                self.assertEqual(f"{cls.name.name}Object", cls.native()["instance"])

    def test_the_entry_script_defines_its_globals_in_their_order(self):
        traits = self.block.scripts[8].traits.traits
        self.assertEqual(ENTRY_SCRIPT, [t.name.name for t in traits])
        first = traits[0]
        self.assertEqual(("AS3", "const", 1), (first.name.name, first.kind, first.slot_id))
        slots = [t.name.name for t in traits if t.is_slot and t.kind == "const"]
        self.assertEqual(["AS3", "NaN", "Infinity", "undefined", *TEMPLATES, *FLAGS], slots)

    def test_global_functions_are_native_and_bound_to_named_handlers(self):
        natives = {m.name: m.handler for m in self.block.native_methods if m.owner is self.block.scripts[8]}
        self.assertEqual({f"Toplevel::{n}" for n in GLOBAL_NATIVES}
                         | {"DescribeTypeClass::describeTypeJSON", "DescribeTypeClass::getQualifiedClassName",
                            "DescribeTypeClass::getQualifiedSuperclassName"}, set(natives.values()))
        bugzilla = next(t for t in self.block.scripts[8].traits.traits if t.name.name == "bugzilla")
        self.assertEqual([("API", [(None, "673")])], [(md.name, list(md.items)) for md in bugzilla.metadata])


    def test_prototype_functions_of_the_bootstrap_classes_in_install_order(self):
        cases = {  # class -> [(method, property names)] in the order the initialiser installs them
            "Object": [("hasOwnProperty", ["hasOwnProperty"]), ("propertyIsEnumerable", ["propertyIsEnumerable"]),
                       ("setPropertyIsEnumerable", ["setPropertyIsEnumerable"]),
                       ("isPrototypeOf", ["isPrototypeOf"]), ("toString", ["toLocaleString", "toString"]),
                       ("valueOf", ["valueOf"])],
            "Function": [("toString", ["toString", "toLocaleString"]), ("call", ["call"]), ("apply", ["apply"])],
            "Namespace": [("valueOf", ["valueOf"]), ("toString", ["toString"])],
            "Boolean": [("toString", ["toString"]), ("valueOf", ["valueOf"])],
            "Error": [("toString", ["toString"])],
            "Class": [],
        }
        for name, expected in cases.items():
            with self.subTest(cls=name):
                cls = self.cls(name)
                self.assertEqual(expected, [(m.name, m.prototype_names) for m in cls.prototypes])

    def test_instance_methods_of_the_core_classes_live_in_the_as3_namespace(self):
        cases = {"Object": ["isPrototypeOf", "hasOwnProperty", "propertyIsEnumerable"],
                 "Function": ["call", "apply"], "Namespace": ["valueOf", "toString"],
                 "Boolean": ["toString", "valueOf"]}
        for name, methods in cases.items():
            with self.subTest(cls=name):
                traits = [t for t in self.cls(name).instance.traits if t.kind == "method"]
                self.assertEqual(methods, [t.name.name for t in traits])
                self.assertEqual({AS3_NAMESPACE_URI}, {t.name.ns.uri for t in traits})

    def test_static_length_constants(self):
        cases = [("Object", "int", 1), ("Class", "int", 1), ("Function", "int", 1), ("Namespace", "int", 2),
                 ("Boolean", "int", 1), ("Error", "int", 1), *[(e, "int", 1) for e in ERRORS]]
        for name, kind, value in cases:
            with self.subTest(cls=name):
                length = next(t for t in self.cls(name).statics.traits if t.name.name == "length")
                self.assertEqual((kind, value), (length.value.kind, length.value.value))
        for name in ("IOError", "MemoryError", "EOFError"):
            self.assertEqual([], self.cls(name).statics.traits, name)

    def test_error_slots_and_constructors(self):
        error = self.cls("Error")
        self.assertEqual([("message", 1), ("name", 2), ("_errorID", 3)],
                         [(t.name.name, t.slot_id) for t in error.instance.traits if t.is_slot])
        for name in ("Error", *ERRORS, "IOError", "MemoryError", "EOFError"):
            with self.subTest(cls=name):
                params = self.cls(name).iinit.params
                self.assertEqual([("message", "utf8", ""), ("id", "int", 0)],
                                 [(p.name, p.default.kind, p.default.value) for p in params])

    def test_one_activation_initialiser_and_it_is_the_last_method(self):
        inits = [m for m in self.block.methods if m.role == "activation_init"]
        self.assertEqual([len(self.block.methods) - 1], [m.index for m in inits])
        # It is Error.throwError's, whose activation has one untyped slot.
        owner = inits[0].owner
        self.assertEqual("throwError", owner.name)
        self.assertEqual([("index", "uint"), ("type", "Class"), ("rest", "Array"), ("replace", "*")],
                         [(t.name.name, str(t.type)) for t in owner.activation.traits])

    def test_math_constants_have_their_exact_bits(self):
        bits = [("E", 0x4005BF0A8B145769), ("LN10", 0x40026BB1BBB55516), ("LN2", 0x3FE62E42FEFA39EF),
                ("LOG10E", 0x3FDBCB7B1526E50E), ("LOG2E", 0x3FF71547652B82FE), ("PI", 0x400921FB54442D18),
                ("SQRT1_2", 0x3FE6A09E667F3BCD), ("SQRT2", 0x3FF6A09E667F3BCD),
                ("NegInfinity", 0xFFF0000000000000)]
        slots = [t for t in self.cls("Math").statics.traits if t.is_slot]
        self.assertEqual(bits, [(t.name.name, struct.unpack("<Q", struct.pack("<d", t.value.value))[0])
                                for t in slots])
        self.assertEqual("private", slots[-1].name.ns.kind)

    def test_math_functions_are_final_natives_and_max_min_default_to_the_infinities(self):
        methods = {m.name: m for m in self.block.native_methods if m.owner is self.cls("Math")}
        self.assertEqual(set("abs acos asin atan ceil cos exp floor log round sin sqrt tan atan2 pow max min "
                             "random _min _max".split()), set(methods))
        for name, value in (("max", -math.inf), ("min", math.inf)):
            m = methods[name]
            self.assertEqual([value, value], [p.default.value for p in m.params], name)
            self.assertTrue(m.rest, name)

    def test_method_closure_overrides_both_prototype_accessors(self):
        closure, function = self.cls("MethodClosure"), self.cls("Function")
        own = {t.kind: t.disp_id for t in closure.instance.traits}
        base = {t.kind: t.disp_id for t in function.instance.traits if t.name.name == "prototype"}
        self.assertEqual(base, own)
        self.assertEqual("Function", closure.base.name.name)

    def test_class_side_slots_of_the_native_classes_in_their_order(self):
        # The order the native class objects hold them in (the native-class records).
        cases = {
            "Object": ["length"], "Class": ["length"], "Function": ["length"], "Namespace": ["length"],
            "Boolean": ["length"],
            "Number": ["length", "NaN", "NEGATIVE_INFINITY", "POSITIVE_INFINITY", "MIN_VALUE", "MAX_VALUE",
                       "DTOSTR_FIXED", "DTOSTR_PRECISION", "DTOSTR_EXPONENTIAL"],
            "int": ["MIN_VALUE", "MAX_VALUE", "length"], "uint": ["MIN_VALUE", "MAX_VALUE", "length"],
            "Math": ["E", "LN10", "LN2", "LOG10E", "LOG2E", "PI", "SQRT1_2", "SQRT2", "NegInfinity"],
            "Error": ["length"], "TypeError": ["length"],
            "Array": ["CASEINSENSITIVE", "DESCENDING", "UNIQUESORT", "RETURNINDEXEDARRAY", "NUMERIC", "length"],
        }
        for name, slots in cases.items():
            with self.subTest(cls=name):
                self.assertEqual(slots, [t.name.name for t in self.cls(name).statics.traits if t.is_slot])
        number = {t.name.name: t.value.value for t in self.cls("Number").statics.traits if t.is_slot}
        self.assertEqual(0x0000000000000001, struct.unpack("<Q", struct.pack("<d", number["MIN_VALUE"]))[0])
        self.assertEqual(0x7FEFFFFFFFFFFFFF, struct.unpack("<Q", struct.pack("<d", number["MAX_VALUE"]))[0])
        self.assertTrue(math.isnan(number["NaN"]))

    def test_numeric_classes_share_five_as3_methods_and_prototype_functions(self):
        for name in ("Number", "int", "uint"):
            with self.subTest(cls=name):
                cls = self.cls(name)
                self.assertEqual(["toString", "valueOf", "toExponential", "toPrecision", "toFixed"],
                                 [t.name.name for t in cls.instance.traits])
                self.assertEqual([["toString", "toLocaleString"], ["valueOf"], ["toExponential"],
                                  ["toPrecision"], ["toFixed"]], [m.prototype_names for m in cls.prototypes])

    def test_string_declares_its_natives_and_defaults(self):
        string = self.cls("String")
        methods = {t.name.name: t.method for t in string.instance.traits if t.kind == "method"}
        defaults = {name: [(p.default.kind, p.default.value) if p.default else None for p in methods[name].params]
                    for name in ("indexOf", "split", "_slice", "charCodeAt")}
        self.assertEqual({"indexOf": [("utf8", "undefined"), ("double", 0.0)],
                          "split": [("undefined", None), ("double", 4294967295.0)],
                          "_slice": [("int", 0), ("int", 2147483647)],
                          "charCodeAt": [("double", 0.0)]}, defaults)
        natives = sorted(m.name for m in self.block.native_methods if m.owner is string)
        self.assertEqual(sorted("get_length _indexOf indexOf _lastIndexOf lastIndexOf _charAt charAt charCodeAt "
                                "localeCompare _slice slice _substring substring _substr substr toLowerCase "
                                "toUpperCase fromCharCode _match _replace _search _split".split()),
                         sorted(n if n != "length" else "get_length" for n in natives))
        shared = [m.prototype_names for m in string.prototypes if len(m.prototype_names) > 1]
        self.assertEqual([["toLocaleLowerCase", "toLowerCase"], ["toLocaleUpperCase", "toUpperCase"]], shared)

    def test_array_prototype_functions_and_required_callbacks(self):
        array = self.cls("Array")
        self.assertEqual("join pop toString toLocaleString push reverse concat shift slice unshift splice sort "
                         "sortOn indexOf lastIndexOf every filter forEach map some".split(),
                         [m.prototype_names[0] for m in array.prototypes])
        every = next(t.method for t in array.instance.traits if t.name.name == "every")
        self.assertEqual([None, ("null", None)],
                         [(p.default.kind, p.default.value) if p.default else None for p in every.params])
        slots = {t.name.name: (t.value.kind, t.value.value) for t in array.statics.traits if t.is_slot}
        self.assertEqual(("uint", 16), slots["NUMERIC"])

    def test_regexp_accessors_natives_and_prototype_functions(self):
        regexp = self.cls("RegExp")
        natives = [(m.name, m.role) for m in self.block.native_methods if m.owner is regexp]
        self.assertEqual(9, len(natives), natives)
        self.assertEqual([["toString"], ["exec"], ["test"]], [m.prototype_names for m in regexp.prototypes])
        exec_ = next(t.method for t in regexp.instance.traits if t.name.name == "exec")
        self.assertEqual([("utf8", "")], [(p.default.kind, p.default.value) for p in exec_.params])

    def test_byte_array_binds_the_data_interfaces_onto_its_dispatch_ids(self):
        expected = {0: 4, **{n: 15 + n for n in range(1, 13)}, 13: 38, 14: 31,
                    **{n: 27 + n for n in range(15, 19)}, **{n: n - 14 for n in range(19, 30)}, 30: 30,
                    **{n: 11 + n for n in range(31, 35)}}
        self.assertEqual(sorted(expected.items()), self.block.interface_bindings(self.cls("ByteArray")))
        self.assertEqual(35, len(self.block.interface_methods))
        self.assertEqual([], self.block.interface_bindings(self.cls("CompressionAlgorithm")))

    def test_byte_array_keeps_its_encoding_in_a_private_class_slot(self):
        slots = [t for t in self.cls("ByteArray").statics.traits if t.is_slot]
        self.assertEqual([("_defaultObjectEncoding", "private")], [(t.name.name, t.name.ns.kind) for t in slots])

    def test_native_method_records_per_class(self):
        counts = {}
        for m in self.block.native_methods:
            owner = m.owner.name.name if isinstance(m.owner, ClassModel) else "script"
            counts[owner] = counts.get(owner, 0) + 1
        self.assertEqual(335, len(self.block.native_methods))
        self.assertEqual({"Vector$object": 17, "Vector$int": 15, "Vector$uint": 15, "Vector$double": 15,
                          "Date": 38, "XML": 49, "XMLList": 38, "QName": 2},
                         {k: counts.get(k, 0) for k in ("Vector$object", "Vector$int", "Vector$uint",
                                                        "Vector$double", "Date", "XML", "XMLList", "QName")})
        indices = [m.index for m in self.block.native_methods]
        self.assertEqual(sorted(set(indices)), indices)

    def test_vector_specialisations_differ_only_where_the_element_type_enters(self):
        self.assertEqual([], self.cls("Vector").instance.traits)
        self.assertEqual([], self.cls("Vector").statics.traits)
        names = ("Vector$object", "Vector$int", "Vector$uint", "Vector$double")
        protos = ("toString toLocaleString join concat every filter forEach indexOf lastIndexOf map pop push "
                  "reverse shift slice some sort splice unshift").split()
        for name, elem in zip(names, ("Object", "int", "uint", "Number")):
            with self.subTest(cls=name):
                cls = self.cls(name)
                self.assertEqual([[p] for p in protos], [m.prototype_names for m in cls.prototypes])
                instance = {t.name.name: t for t in cls.instance.traits}
                statics = {t.name.name for t in cls.statics.traits}
                self.assertEqual(name == "Vector$object", "type" in instance)
                self.assertEqual(name == "Vector$object", "newThisType" in instance)
                self.assertEqual(name != "Vector$object", "newThisType" in statics)
                self.assertTrue({"castToThisType", "_every", "_forEach", "_some", "_sort"} <= statics)
                index_of = instance["indexOf"].method
                self.assertEqual(elem, index_of.params[0].type.cls.name.name)
                self.assertEqual([("double", 0.0), ("double", 2147483647.0)],
                                 [(p.default.kind, p.default.value) for p in instance["_slice"].method.params])
                self.assertEqual([("uint", 0), ("false", None)],
                                 [(p.default.kind, p.default.value) for p in cls.iinit.params])

    def test_date_prototype_functions_natives_and_utc_defaults(self):
        date = self.cls("Date")
        fields = ["FullYear", "Month", "Date", "Day", "Hours", "Minutes", "Seconds", "Milliseconds"]
        sets = ["FullYear", "Month", "Date", "Hours", "Minutes", "Seconds", "Milliseconds"]
        order = (["setTime", "valueOf", "toString", "toDateString", "toTimeString", "toLocaleString",
                  "toLocaleDateString", "toLocaleTimeString", "toUTCString"]
                 + [f"getUTC{f}" for f in fields] + [f"get{f}" for f in fields] + ["getTimezoneOffset", "getTime"]
                 + [f"set{f}" for f in sets] + [f"setUTC{f}" for f in sets])
        self.assertEqual(41, len(order))
        self.assertEqual([[n] for n in order], [m.prototype_names for m in date.prototypes])
        natives = {m.name: m for m in self.block.native_methods if m.owner is date}
        for name in [f"_set{f}" for f in sets] + [f"_setUTC{f}" for f in sets]:
            self.assertTrue(natives[name].rest and not natives[name].params, name)
        utc = natives["UTC"]
        self.assertEqual([None, None, ("int", 1), ("int", 0), ("int", 0), ("int", 0), ("int", 0)],
                         [(p.default.kind, p.default.value) if p.default else None for p in utc.params])
        self.assertTrue(utc.rest)
        setters = {t.name.name for t in date.instance.traits if t.kind == "setter"}
        getters = {t.name.name for t in date.instance.traits if t.kind == "getter"}
        self.assertEqual((18, 15), (len(getters), len(setters)))
        self.assertEqual({"timezoneOffset", "day", "dayUTC"}, getters - setters)
        length = next(t for t in date.statics.traits if t.name.name == "length")
        self.assertEqual(("int", 7), (length.value.kind, length.value.value))

    def test_xml_classes_prototype_functions_and_defaults(self):
        order = ("hasOwnProperty propertyIsEnumerable toString addNamespace appendChild attribute attributes child "
                 "childIndex children comments contains copy descendants elements hasComplexContent "
                 "hasSimpleContent inScopeNamespaces insertChildAfter insertChildBefore length localName name "
                 "namespace namespaceDeclarations nodeKind normalize parent processingInstructions prependChild "
                 "removeNamespace replace setChildren setLocalName setName setNamespace text toXMLString").split()
        for name in ("XML", "XMLList"):
            with self.subTest(cls=name):
                cls = self.cls(name)
                self.assertEqual([[n] for n in order], [m.prototype_names for m in cls.prototypes])
                methods = {t.name.name: t.method for t in cls.instance.traits}
                self.assertEqual([("utf8", "*")],
                                 [(p.default.kind, p.default.value) for p in methods["descendants"].params])
                self.assertEqual(name, methods["copy"].return_type.cls.name.name)
                self.assertEqual(name == "XMLList", methods["length"].native)
                self.assertFalse(methods["namespace"].native)
                self.assertEqual("private", next(t for t in cls.instance.traits
                                                 if t.name.name == "_namespace").name.ns.kind)
        statics = {(t.name.name, t.kind) for t in self.cls("XML").statics.traits}
        for s in ("ignoreComments", "ignoreProcessingInstructions", "ignoreWhitespace", "prettyPrinting",
                  "prettyIndent"):
            self.assertTrue({(s, "getter"), (s, "setter")} <= statics, s)
        self.assertEqual([], [t for t in self.cls("XMLList").statics.traits if t.kind != "const"])
        qname = self.cls("QName")
        self.assertEqual([["toString"]], [m.prototype_names for m in qname.prototypes])
        self.assertEqual(2, next(t for t in qname.statics.traits if t.name.name == "length").value.value)

    def test_entry_script_initialiser_stores_in_the_bootstrap_order(self):
        from abcgen.emitters import EMITTERS
        text = EMITTERS["patterns"].emit(self.block)
        body = text[text.index("script8::init(::tolvane::ScriptObject* self"):]
        body = body[:body.index("\n}\n")]
        # (slot, name) of each constant store and the marks of the steps between them, in order.
        steps = []
        for line in body.split("\n"):
            if "storeSlotFromAtom(" in line:
                steps.append(line.rsplit("// ", 1)[1].split(":")[0])
            elif "aotNewClass(" in line:
                steps.append("class")
            elif "Object::_init(" in line:
                steps.append("Object._init")
        classes = len(SCRIPT_CLASSES[8])
        self.assertEqual(["AS3", "NaN", "Infinity", "undefined", *FLAGS[:-1], *["class"] * classes, "Object._init",
                          "Infinity", *TEMPLATES, *FLAGS], steps)
        if self.cls("XML").placeholder:
            # While XML is a placeholder, its templates are null and nothing is constructed.
            self.assertEqual(len(TEMPLATES), body.count("kNullObjectAtom);"))
            self.assertNotIn("construct(", body)
        else:
            # Each template is an XML value constructed from its text.
            self.assertEqual(len(TEMPLATES), body.count("cls->construct(1, argv);"))
        # The initialiser stores every constant: the block carries no values for them.
        from abcgen.abcreader import read_abc
        from abcgen.emitters.abc import block_bytes
        abc = read_abc(block_bytes(self.block))
        entry = abc.scripts[8]
        valued = [abc.string(abc.multinames[t.name - 1].name) for t in entry.traits if getattr(t, "value_index", 0)]
        self.assertEqual([], valued)

    def test_a_drifted_entry_script_slot_is_refused(self):
        path = next(p for p in DECLS if p.endswith("toplevel.asd"))
        with open(path) as f:
            text = f.read()
        drifted = text.replace("@slot(13) @early public const NaN", "@slot(14) @early public const NaN", 1)
        self.assertNotEqual(text, drifted)
        files = [parse_text(drifted, path) if p == path else parse_file(p) for p in DECLS]
        with self.assertRaises(LayoutFault):
            layout_blocks([("builtin", files)])

    def test_every_emitter_runs_on_the_block(self):
        from abcgen.emitters import EMITTERS
        texts = {name: emitter.emit(self.block) for name, emitter in EMITTERS.items()}
        self.assertEqual(set(EMITTERS), {name for name, text in texts.items() if text})
        # Every compiled method has a generated body or a declared hand-written one; the
        # placeholders raise Error 1001 naming their method.
        patterns = texts["patterns"]
        from abcgen.emitters import cpp
        raising = [m for m in self.block.methods if m.pattern == "notImplemented"]
        for m in raising:
            self.assertIn(f"aotNotImplemented(env, {cpp.cpp_string(cpp.method_text(m))})", patterns, m.name)
        # The classes built in C++ have hand-written bodies, none raising.
        built = {"Number", "int", "uint", "Math", "Date", "MethodClosure"}
        self.assertEqual([], [m.name for m in raising if isinstance(m.owner, ClassModel) and m.owner.name.name in built])
        self.assertIn("::tolvane::String* toString(::tolvane::DateObject* self, ::tolvane::MethodEnv* env);",
                      texts["ids"])
        self.assertTrue("::tolvane::Atom valueOf(::tolvane::Atom self, ::tolvane::MethodEnv* env);" in texts["ids"])
        written = [m for m in self.block.methods if m.compiled and m.pattern is None and m.role != "activation_init"]
        self.assertEqual([], [m.name for m in written if m.placeholder])

    def cls(self, name):
        return next(c for c in self.block.classes if c.name.name == name)


if __name__ == "__main__":
    unittest.main()
