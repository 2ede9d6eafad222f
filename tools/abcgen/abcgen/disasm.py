"""Decoding and encoding of method-body code with the opcode table."""

from dataclasses import dataclass, field

from .bytecodec import ByteReader, ByteWriter, DecodeError
from .opcodes import BY_NAME, OPCODES


@dataclass
class Instruction:
    offset: int
    opcode: object
    operands: list = field(default_factory=list)   # (kind, value)
    targets: list = field(default_factory=list)    # absolute branch targets, default first
    length: int = 0
    fault: str = ""                                # why decoding stopped here, if it did


def decode(code):
    """The instructions of `code`; decoding stops at the first illegal or cut-off instruction."""
    r = ByteReader(code)
    out = []
    while not r.at_end():
        start = r.pos
        op = OPCODES[r.u8()]
        ins = Instruction(start, op)
        out.append(ins)
        if not op.legal:
            ins.fault = "illegal opcode"
            ins.length = 1
            return out
        try:
            for kind in op.operands:
                if kind == "s24":
                    delta = r.s24()
                    ins.operands.append((kind, delta))
                elif kind == "switch":
                    default = r.s24()
                    count = r.u30()
                    cases = [r.s24() for _ in range(count + 1)]
                    ins.operands.append((kind, (default, count, cases)))
                    ins.targets = [start + default] + [start + c for c in cases]
                elif kind in ("u8", "s8"):
                    value = r.u8()
                    ins.operands.append((kind, value - 256 if kind == "s8" and value > 127 else value))
                else:
                    ins.operands.append((kind, r.varint()))
        except DecodeError:
            ins.fault = "instruction runs past the end of the code"
            ins.length = len(code) - start
            return out
        ins.length = r.pos - start
        for kind, value in ins.operands:
            if kind == "s24":
                ins.targets.append(r.pos + value)
    return out


def encode(name, *operands):
    """The bytes of one instruction; branch operands are raw s24 offsets.

    lookupswitch takes (default offset, [case offsets]) with offsets counted
    from the lookupswitch itself.
    """
    op = BY_NAME[name]
    w = ByteWriter()
    w.u8(op.code)
    if len(operands) != len(op.operands):
        raise ValueError(f"{name} takes {len(op.operands)} operand(s)")
    for kind, value in zip(op.operands, operands):
        if kind == "s24":
            w.s24(value)
        elif kind == "switch":
            default, cases = value
            if not cases:
                raise ValueError("lookupswitch needs at least one case")
            w.s24(default)
            w.u30(len(cases) - 1)
            for c in cases:
                w.s24(c)
        elif kind in ("u8", "s8"):
            w.u8(value & 0xFF)
        else:
            w.varint(value)
    return w.bytes()
