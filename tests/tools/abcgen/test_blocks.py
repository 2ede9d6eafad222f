"""Blocks from declarations: expected text, determinism, and the round trip through the reader."""

import unittest

import abcgen_testing
from abcgen_testing import check_expected, fixture_blocks
from abcgen import abcfile as A
from abcgen.abcreader import read_abc
from abcgen.abcwriter import write_abc
from abcgen.bytecodec import DecodeError
from abcgen.disasm import decode, encode
from abcgen.dumper import dump
from abcgen.emitters import EMITTERS
from abcgen.emitters.abc import block_bytes, block_digest


class FixtureBlockTest(unittest.TestCase):
    def test_dumps_and_listing_match_the_checked_in_text(self):
        core, events = fixture_blocks()
        check_expected(self, "core.dump.txt", dump(read_abc(block_bytes(core))))
        check_expected(self, "events.dump.txt", dump(read_abc(block_bytes(events))))
        check_expected(self, "events.listing.txt", EMITTERS["listing"].emit(events))

    def test_the_same_declarations_give_the_same_bytes(self):
        first = [block_bytes(b) for b in fixture_blocks()]
        second = [block_bytes(b) for b in fixture_blocks()]
        self.assertEqual(first, second)
        self.assertNotEqual(first[0], first[1])

    def test_written_blocks_read_back_to_the_same_bytes(self):
        for block in fixture_blocks():
            with self.subTest(block=block.name):
                data = block_bytes(block)
                self.assertEqual(data, write_abc(read_abc(data)))

    def test_counts_in_the_bytes_match_the_model(self):
        for block in fixture_blocks():
            with self.subTest(block=block.name):
                abc = read_abc(block_bytes(block))
                self.assertEqual((46, 16), (abc.major, abc.minor))
                self.assertEqual(len(block.methods), len(abc.methods))
                self.assertEqual(len(block.classes), len(abc.instances))
                self.assertEqual(len(block.scripts), len(abc.scripts))
                self.assertEqual([m.index for m in block.bodies], [b.method for b in abc.bodies])
                self.assertTrue(all(b.code == b"" and b.exceptions == [] for b in abc.bodies))
                flagged = [i for i, m in enumerate(abc.methods) if m.flags & A.METHOD_NEED_ACTIVATION]
                self.assertEqual(flagged, [b.method for b in abc.bodies])
                self.assertEqual(len(set(abc.strings)), len(abc.strings), "strings are stored once")
                self.assertEqual(len(set(map(repr, abc.multinames))), len(abc.multinames))

    def test_declared_forms_reach_the_bytes(self):
        block = abcgen_testing.lay_out("""package p {
            @functionTrait public function f(a:int, b:String = "s"):void;
            @paramNames @dxns public function g(x:Vector.<*>):void;
            public class C { @activation { const k:uint = 7; } public function h(...rest):void; }
        }""")
        abc = read_abc(block_bytes(block))
        by_name = {abc.string(abc.multinames[t.name - 1].name): t for t in abc.scripts[0].traits}
        self.assertEqual((A.TRAIT_FUNCTION, A.TRAIT_METHOD, A.TRAIT_CLASS),
                         (by_name["f"].kind, by_name["g"].kind, by_name["C"].kind))
        f, g = abc.methods[by_name["f"].index], abc.methods[by_name["g"].index]
        self.assertEqual(A.METHOD_HAS_OPTIONAL, f.flags)
        self.assertEqual([(abc.strings.index(b"s") + 1, A.CONST_UTF8)], f.options)
        self.assertEqual(A.METHOD_HAS_PARAM_NAMES | A.METHOD_SET_DXNS, g.flags)
        self.assertEqual([b"x"], [abc.strings[n - 1] for n in g.param_names])
        vector = abc.multinames[g.params[0] - 1]
        self.assertEqual((A.MN_TYPENAME, [0]), (vector.kind, vector.params))
        (body,) = abc.bodies
        h = abc.methods[body.method]
        self.assertEqual(A.METHOD_NEED_ACTIVATION | A.METHOD_NEED_REST, h.flags)
        self.assertEqual(2, body.local_count, "receiver and rest array")
        (k,) = body.traits
        self.assertEqual((A.TRAIT_CONST, 0, 7), (k.kind, k.slot_id, abc.uints[k.value_index - 1]))

    def test_the_stub_names_the_block_by_its_digest(self):
        _, events = fixture_blocks()
        stub = EMITTERS["stub"].emit(events)
        self.assertEqual(24, len(stub))
        self.assertEqual(b"\0\0\0\0", stub[:4])
        self.assertEqual(block_digest(block_bytes(events)), stub[4:])


def _body_block(code, exceptions):
    """A hand-made block with one method whose body holds `code`."""
    abc = A.AbcFile()
    abc.strings = [b"", b"Error", b"e", b"hello"]
    abc.namespaces = [A.NamespaceInfo(A.NS_PACKAGE, 1)]
    abc.multinames = [A.MultinameInfo(A.MN_QNAME, ns=1, name=2), A.MultinameInfo(A.MN_QNAME, ns=1, name=3)]
    abc.ints = [-7]
    abc.methods = [A.MethodInfo(params=[], return_type=0, name=0, flags=0)]
    abc.scripts = [A.ScriptInfo(0, [])]
    abc.bodies = [A.MethodBodyInfo(0, 2, 2, 0, 1, code, exceptions, [])]
    return abc


class CodeDumpTest(unittest.TestCase):
    def test_branches_switches_and_handlers_are_listed_by_target(self):
        code = b"".join([
            encode("getlocal0"),               # 0
            encode("pushscope"),               # 1
            encode("pushbyte", -3),            # 2
            encode("iftrue", 4),               # 4: -> 8 + 4 = 12
            encode("pushint", 1),              # 8
            encode("pop"),                     # 10
            encode("nop"),                     # 11
            encode("pushstring", 4),           # 12
            encode("jump", -6),                # 14: -> 18 - 6 = 12
            encode("lookupswitch", (11, [-18, 11])),  # 18 (11 bytes): default 29, cases 0, 29
            encode("returnvoid"),              # 29
            encode("getproperty", 2),          # 30
            encode("callproperty", 1, 3),      # 32
            encode("returnvalue"),             # 35
        ])
        abc = _body_block(code, [A.ExceptionInfo(4, 14, 30, 1, 2), A.ExceptionInfo(0, 4, 29, 0, 0)])
        data = write_abc(abc)
        self.assertEqual(data, write_abc(read_abc(data)))
        text = dump(read_abc(data))
        for line in ("    0002 pushbyte -3", "    0004 iftrue -> 0012", "    0008 pushint -7",
                     '    0012 pushstring "hello"', "    0014 jump -> 0012",
                     "    0018 lookupswitch default -> 0029 cases 2 -> [0000 0029]", "    0029 returnvoid",
                     '    0030 getproperty package("")::e', '    0032 callproperty package("")::Error 3',
                     "    0035 returnvalue",
                     '    #0 from=0004 to=0014 target=0030 type=package("")::Error name=package("")::e',
                     "    #1 from=0000 to=0004 target=0029 type=* name=(none)",
                     "body method=#0 max_stack=2 local_count=2 init_scope_depth=0 max_scope_depth=1 code_length=36"):
            self.assertIn(line + "\n", text)

    def test_decoding_stops_at_an_illegal_or_cut_off_instruction(self):
        cases = (  # (code, last listed line)
            (bytes([0x02, 0x0A, 0x02]), "    0001 0x0A <illegal opcode>"),
            (bytes([0x02, 0x33]), "    0001 lix8 <illegal opcode>"),
            (bytes([0x10, 0x01]), "    0000 jump <instruction runs past the end of the code>"),
            (bytes([0x1B, 0, 0, 0, 0x02, 0, 0, 0]), "    0000 lookupswitch <instruction runs past the end of the code>"),
            (bytes([0x66, 0x80]), "    0000 getproperty <instruction runs past the end of the code>"),
        )
        for code, line in cases:
            with self.subTest(code=code.hex()):
                text = dump(read_abc(write_abc(_body_block(code, []))))
                self.assertIn(line + "\n", text)

    def test_indices_that_lead_nowhere_are_shown_not_fatal(self):
        code = encode("pushstring", 40) + encode("getproperty", 9) + encode("pushint", 0) + encode("returnvoid")
        abc = _body_block(code, [A.ExceptionInfo(0, 1, 2, 77, 0)])
        abc.methods[0].return_type = 55
        text = dump(read_abc(write_abc(abc)))
        for piece in ("pushstring <bad string #40>", "getproperty <bad multiname #9>", "pushint <bad int #0>",
                      "type=<bad multiname #77>", "(): <bad multiname #55>"):
            self.assertIn(piece, text)

    def test_every_legal_opcode_encodes_and_decodes_to_itself(self):
        from abcgen.opcodes import BY_NAME, OPCODES
        self.assertEqual(167, len(BY_NAME))
        self.assertEqual(256, len(OPCODES))
        for op in BY_NAME.values():
            with self.subTest(op=op.name):
                operands = [(0, [0]) if k == "switch" else 1 for k in op.operands]
                data = encode(op.name, *operands)
                (ins,) = decode(data)
                self.assertEqual((op.name, len(data), ""), (ins.opcode.name, ins.length, ins.fault))


class PoolKindsTest(unittest.TestCase):
    def test_every_multiname_and_namespace_kind_round_trips_and_prints(self):
        abc = A.AbcFile()
        abc.strings = [b"", b"a", b"x.y", b"\xff"]
        abc.namespaces = [A.NamespaceInfo(kind, 3) for kind in sorted(A.NAMESPACE_KINDS)]
        abc.ns_sets = [A.NsSetInfo([1, 2]), A.NsSetInfo([])]
        abc.multinames = [
            A.MultinameInfo(A.MN_QNAME, ns=3, name=2), A.MultinameInfo(A.MN_QNAME_A, ns=3, name=2),
            A.MultinameInfo(A.MN_RTQNAME, name=2), A.MultinameInfo(A.MN_RTQNAME_A, name=2),
            A.MultinameInfo(A.MN_RTQNAME_L), A.MultinameInfo(A.MN_RTQNAME_LA),
            A.MultinameInfo(A.MN_MULTINAME, name=2, ns_set=1), A.MultinameInfo(A.MN_MULTINAME_A, name=2, ns_set=1),
            A.MultinameInfo(A.MN_MULTINAME_L, ns_set=2), A.MultinameInfo(A.MN_MULTINAME_LA, ns_set=1),
            A.MultinameInfo(A.MN_TYPENAME, base=1, params=[0]), A.MultinameInfo(A.MN_TYPENAME, base=11, params=[1, 3]),
        ]
        abc.metadata = [A.MetadataInfo(2, [(0, 4), (2, 3)])]
        abc.methods = [A.MethodInfo([1, 11], 0, 4, A.METHOD_HAS_PARAM_NAMES | A.METHOD_HAS_OPTIONAL,
                                    [(3, A.CONST_UTF8)], [2, 3])]
        abc.scripts = [A.ScriptInfo(0, [A.TraitInfo(1, A.TRAIT_FUNCTION, slot_id=1, index=0, metadata=[0]),
                                        A.TraitInfo(2, A.TRAIT_SLOT, attrs=A.ATTR_FINAL, slot_id=2, type_name=11,
                                                    value_index=A.CONST_NULL, value_kind=A.CONST_NULL)])]
        data = write_abc(abc)
        self.assertEqual(data, write_abc(read_abc(data)))
        text = dump(read_abc(data))
        for line in (
            'namespace #1 = private#1("x.y")', 'namespace #3 = package("x.y")', 'namespace #7 = staticprotected("x.y")',
            'nsset #2 = {}', 'multiname #1 = QName package("x.y")::a', 'multiname #2 = QNameA @package("x.y")::a',
            "multiname #3 = RTQName [rt]::a", "multiname #4 = RTQNameA @[rt]::a", "multiname #5 = RTQNameL [rt]::[rt]",
            "multiname #6 = RTQNameLA @[rt]::[rt]", 'multiname #7 = Multiname {private#1("x.y"), namespace("x.y")}::a',
            'multiname #9 = MultinameL {}::[rt]', 'multiname #11 = TypeName package("x.y")::a.<*>',
            'multiname #12 = TypeName package("x.y")::a.<*>.<package("x.y")::a, [rt]::a>',
            'metadata #0 a("\\xFF", a="x.y")',
            'method #0 "\\xFF"(a:package("x.y")::a, "x.y":package("x.y")::a.<*> = utf8 "x.y"): * '
            'flags=has_optional|has_param_names',
            'function package("x.y")::a disp_id=1 method=#0 metadata=[#0]',
            'slot @package("x.y")::a slot_id=2 type=package("x.y")::a.<*> value=null attrs=final',
        ):
            self.assertIn(line + "\n", text)


class ReaderTest(unittest.TestCase):
    def test_structural_faults_raise_with_their_offset(self):
        good = write_abc(_body_block(encode("returnvoid"), []))
        cases = (
            (b"\x10\x00\x2E", "2 byte(s) needed"),
            (b"\x0F\x00\x2E\x00" + good[4:], "not an ABC 46.16 block (version 46.15)"),
            (good[:-3], "byte(s) needed"),
            (good[:4] + b"\x80\x80\x80\x80\x80", "unterminated"),
        )
        for data, words in cases:
            with self.subTest(words=words):
                with self.assertRaises(DecodeError) as cm:
                    read_abc(data)
                self.assertIn(words, str(cm.exception))

    def test_bytes_after_the_last_body_are_kept(self):
        data = write_abc(_body_block(encode("returnvoid"), [])) + b"\x01\x02"
        abc = read_abc(data)
        self.assertEqual(b"\x01\x02", abc.trailing)
        self.assertEqual(data, write_abc(abc))
        self.assertIn("trailing bytes: 2\n", dump(abc))


if __name__ == "__main__":
    unittest.main()
