"""The ABC instruction set: one record per opcode byte.

Operand kinds name how each operand is encoded and what it refers to:
  u30 kinds (variable-length): "mn" multiname, "str" string, "int", "uint",
      "dbl" double, "ns" namespace (pool indices); "method", "class",
      "exc" exception-table entry; "reg" register; "argc" argument count;
      "disp" dispatch id; "slot" slot id; "scope" scope index; "num" a number
  "s24": a branch offset, counted from the end of the instruction
  "s8" / "u8": one byte (pushbyte's value, debug's type and register bytes)
  "switch": lookupswitch's default offset, case count and case offsets,
      counted from the lookupswitch itself
"""

from dataclasses import dataclass


@dataclass(frozen=True)
class Opcode:
    code: int
    name: str
    operands: tuple
    can_throw: bool
    legal: bool = True       # False: reserved for internal use, illegal in a method body


_NO_THROW = {
    "bkpt", "nop", "kill", "label", "jump", "iftrue", "iffalse", "ifstricteq", "ifstrictne",
    "lookupswitch", "pushwith", "popscope", "pushnull", "pushundefined", "pushbyte", "pushshort",
    "pushtrue", "pushfalse", "pushnan", "pop", "dup", "swap", "pushstring", "pushint", "pushuint",
    "pushdouble", "pushscope", "pushnamespace", "returnvoid", "sxi1", "sxi8", "sxi16", "getlocal",
    "setlocal", "getlocal0", "getlocal1", "getlocal2", "getlocal3", "setlocal0", "setlocal1",
    "setlocal2", "setlocal3", "getglobalscope", "getscopeobject", "getouterscope", "getglobalslot",
    "setglobalslot", "typeof", "not", "bkptline", "timestamp",
}

# (code, name, operand kinds); codes missing here are unassigned.
_TABLE = (
    (0x01, "bkpt", ()), (0x02, "nop", ()), (0x03, "throw", ()),
    (0x04, "getsuper", ("mn",)), (0x05, "setsuper", ("mn",)),
    (0x06, "dxns", ("str",)), (0x07, "dxnslate", ()), (0x08, "kill", ("reg",)), (0x09, "label", ()),
    (0x0C, "ifnlt", ("s24",)), (0x0D, "ifnle", ("s24",)), (0x0E, "ifngt", ("s24",)),
    (0x0F, "ifnge", ("s24",)), (0x10, "jump", ("s24",)), (0x11, "iftrue", ("s24",)),
    (0x12, "iffalse", ("s24",)), (0x13, "ifeq", ("s24",)), (0x14, "ifne", ("s24",)),
    (0x15, "iflt", ("s24",)), (0x16, "ifle", ("s24",)), (0x17, "ifgt", ("s24",)),
    (0x18, "ifge", ("s24",)), (0x19, "ifstricteq", ("s24",)), (0x1A, "ifstrictne", ("s24",)),
    (0x1B, "lookupswitch", ("switch",)),
    (0x1C, "pushwith", ()), (0x1D, "popscope", ()), (0x1E, "nextname", ()), (0x1F, "hasnext", ()),
    (0x20, "pushnull", ()), (0x21, "pushundefined", ()), (0x23, "nextvalue", ()),
    (0x24, "pushbyte", ("s8",)), (0x25, "pushshort", ("num",)),
    (0x26, "pushtrue", ()), (0x27, "pushfalse", ()), (0x28, "pushnan", ()),
    (0x29, "pop", ()), (0x2A, "dup", ()), (0x2B, "swap", ()),
    (0x2C, "pushstring", ("str",)), (0x2D, "pushint", ("int",)), (0x2E, "pushuint", ("uint",)),
    (0x2F, "pushdouble", ("dbl",)), (0x30, "pushscope", ()), (0x31, "pushnamespace", ("ns",)),
    (0x32, "hasnext2", ("reg", "reg")),
    (0x35, "li8", ()), (0x36, "li16", ()), (0x37, "li32", ()), (0x38, "lf32", ()), (0x39, "lf64", ()),
    (0x3A, "si8", ()), (0x3B, "si16", ()), (0x3C, "si32", ()), (0x3D, "sf32", ()), (0x3E, "sf64", ()),
    (0x40, "newfunction", ("method",)), (0x41, "call", ("argc",)), (0x42, "construct", ("argc",)),
    (0x43, "callmethod", ("disp", "argc")), (0x44, "callstatic", ("method", "argc")),
    (0x45, "callsuper", ("mn", "argc")), (0x46, "callproperty", ("mn", "argc")),
    (0x47, "returnvoid", ()), (0x48, "returnvalue", ()), (0x49, "constructsuper", ("argc",)),
    (0x4A, "constructprop", ("mn", "argc")), (0x4C, "callproplex", ("mn", "argc")),
    (0x4E, "callsupervoid", ("mn", "argc")), (0x4F, "callpropvoid", ("mn", "argc")),
    (0x50, "sxi1", ()), (0x51, "sxi8", ()), (0x52, "sxi16", ()), (0x53, "applytype", ("argc",)),
    (0x55, "newobject", ("argc",)), (0x56, "newarray", ("argc",)), (0x57, "newactivation", ()),
    (0x58, "newclass", ("class",)), (0x59, "getdescendants", ("mn",)), (0x5A, "newcatch", ("exc",)),
    (0x5D, "findpropstrict", ("mn",)), (0x5E, "findproperty", ("mn",)), (0x5F, "finddef", ("mn",)),
    (0x60, "getlex", ("mn",)), (0x61, "setproperty", ("mn",)), (0x62, "getlocal", ("reg",)),
    (0x63, "setlocal", ("reg",)), (0x64, "getglobalscope", ()), (0x65, "getscopeobject", ("scope",)),
    (0x66, "getproperty", ("mn",)), (0x67, "getouterscope", ("scope",)),
    (0x68, "initproperty", ("mn",)), (0x6A, "deleteproperty", ("mn",)),
    (0x6C, "getslot", ("slot",)), (0x6D, "setslot", ("slot",)),
    (0x6E, "getglobalslot", ("slot",)), (0x6F, "setglobalslot", ("slot",)),
    (0x70, "convert_s", ()), (0x71, "esc_xelem", ()), (0x72, "esc_xattr", ()),
    (0x73, "convert_i", ()), (0x74, "convert_u", ()), (0x75, "convert_d", ()),
    (0x76, "convert_b", ()), (0x77, "convert_o", ()), (0x78, "checkfilter", ()),
    (0x80, "coerce", ("mn",)), (0x81, "coerce_b", ()), (0x82, "coerce_a", ()), (0x83, "coerce_i", ()),
    (0x84, "coerce_d", ()), (0x85, "coerce_s", ()), (0x86, "astype", ("mn",)), (0x87, "astypelate", ()),
    (0x88, "coerce_u", ()), (0x89, "coerce_o", ()),
    (0x90, "negate", ()), (0x91, "increment", ()), (0x92, "inclocal", ("reg",)),
    (0x93, "decrement", ()), (0x94, "declocal", ("reg",)), (0x95, "typeof", ()), (0x96, "not", ()),
    (0x97, "bitnot", ()),
    (0xA0, "add", ()), (0xA1, "subtract", ()), (0xA2, "multiply", ()), (0xA3, "divide", ()),
    (0xA4, "modulo", ()), (0xA5, "lshift", ()), (0xA6, "rshift", ()), (0xA7, "urshift", ()),
    (0xA8, "bitand", ()), (0xA9, "bitor", ()), (0xAA, "bitxor", ()), (0xAB, "equals", ()),
    (0xAC, "strictequals", ()), (0xAD, "lessthan", ()), (0xAE, "lessequals", ()),
    (0xAF, "greaterthan", ()), (0xB0, "greaterequals", ()), (0xB1, "instanceof", ()),
    (0xB2, "istype", ("mn",)), (0xB3, "istypelate", ()), (0xB4, "in", ()),
    (0xC0, "increment_i", ()), (0xC1, "decrement_i", ()), (0xC2, "inclocal_i", ("reg",)),
    (0xC3, "declocal_i", ("reg",)), (0xC4, "negate_i", ()), (0xC5, "add_i", ()),
    (0xC6, "subtract_i", ()), (0xC7, "multiply_i", ()),
    (0xD0, "getlocal0", ()), (0xD1, "getlocal1", ()), (0xD2, "getlocal2", ()), (0xD3, "getlocal3", ()),
    (0xD4, "setlocal0", ()), (0xD5, "setlocal1", ()), (0xD6, "setlocal2", ()), (0xD7, "setlocal3", ()),
    (0xEF, "debug", ("u8", "str", "u8", "num")), (0xF0, "debugline", ("num",)),
    (0xF1, "debugfile", ("str",)), (0xF2, "bkptline", ("num",)), (0xF3, "timestamp", ()),
)

# Names the table carries for codes that only the VM's own code writers produce.
_INTERNAL = (
    (0x33, "lix8"), (0x34, "lix16"), (0x4B, "callsuperid"), (0x4D, "callinterface"),
    (0x5B, "findpropglobalstrict"), (0x5C, "findpropglobal"), (0xF4, "restargc"), (0xF5, "restarg"),
)


def _build():
    table = [None] * 256
    for code, name, operands in _TABLE:
        table[code] = Opcode(code, name, operands, name not in _NO_THROW)
    for code, name in _INTERNAL:
        table[code] = Opcode(code, name, (), True, legal=False)
    for code in range(256):
        if table[code] is None:
            table[code] = Opcode(code, f"0x{code:02X}", (), True, legal=False)
    return tuple(table)


OPCODES = _build()
BY_NAME = {op.name: op for op in OPCODES if op.legal}
