/*
 * Gives the ABC instruction set as a byte-sized enum, with two constexpr helpers that tell what
 * follows the opcode byte. The assembler in CodeAssembler.cpp asks both before it emits: isBranch
 * picks out instructions that carry an s24 offset, and u30OperandCount is compared with the number
 * of operands the caller passed. An enumerator added with variable-length operands also needs a
 * case in u30OperandCount, since its switch falls back to zero.
 */
#pragma once

// Opcodes of the ABC instruction set, by their standard mnemonics.

#include <cstdint>

namespace abctest {

// The values are the encoded bytes, so a static_cast to uint8_t is all the encoding an opcode
// needs. A trailing underscore, as in throw_, not_ and bitand_, keeps a name clear of C++ keywords
// and operator spellings.
enum class Op : uint8_t {
    bkpt = 0x01, nop = 0x02, throw_ = 0x03, getsuper = 0x04, setsuper = 0x05, dxns = 0x06,
    dxnslate = 0x07, kill = 0x08, label = 0x09,
    ifnlt = 0x0C, ifnle = 0x0D, ifngt = 0x0E, ifnge = 0x0F, jump = 0x10, iftrue = 0x11, iffalse = 0x12,
    ifeq = 0x13, ifne = 0x14, iflt = 0x15, ifle = 0x16, ifgt = 0x17, ifge = 0x18, ifstricteq = 0x19,
    ifstrictne = 0x1A, lookupswitch = 0x1B,
    pushwith = 0x1C, popscope = 0x1D, nextname = 0x1E, hasnext = 0x1F, pushnull = 0x20,
    pushundefined = 0x21, nextvalue = 0x23, pushbyte = 0x24, pushshort = 0x25, pushtrue = 0x26,
    pushfalse = 0x27, pushnan = 0x28, pop = 0x29, dup = 0x2A, swap = 0x2B, pushstring = 0x2C,
    pushint = 0x2D, pushuint = 0x2E, pushdouble = 0x2F, pushscope = 0x30, pushnamespace = 0x31,
    hasnext2 = 0x32,
    li8 = 0x35, li16 = 0x36, li32 = 0x37, lf32 = 0x38, lf64 = 0x39, si8 = 0x3A, si16 = 0x3B,
    si32 = 0x3C, sf32 = 0x3D, sf64 = 0x3E,
    newfunction = 0x40, call = 0x41, construct = 0x42, callmethod = 0x43, callstatic = 0x44,
    callsuper = 0x45, callproperty = 0x46, returnvoid = 0x47, returnvalue = 0x48,
    constructsuper = 0x49, constructprop = 0x4A, callproplex = 0x4C, callsupervoid = 0x4E,
    callpropvoid = 0x4F, sxi1 = 0x50, sxi8 = 0x51, sxi16 = 0x52, applytype = 0x53,
    newobject = 0x55, newarray = 0x56, newactivation = 0x57, newclass = 0x58, getdescendants = 0x59,
    newcatch = 0x5A, findpropstrict = 0x5D, findproperty = 0x5E, finddef = 0x5F, getlex = 0x60,
    setproperty = 0x61, getlocal = 0x62, setlocal = 0x63, getglobalscope = 0x64,
    getscopeobject = 0x65, getproperty = 0x66, getouterscope = 0x67, initproperty = 0x68,
    deleteproperty = 0x6A, getslot = 0x6C, setslot = 0x6D, getglobalslot = 0x6E,
    setglobalslot = 0x6F,
    convert_s = 0x70, esc_xelem = 0x71, esc_xattr = 0x72, convert_i = 0x73, convert_u = 0x74,
    convert_d = 0x75, convert_b = 0x76, convert_o = 0x77, checkfilter = 0x78,
    coerce = 0x80, coerce_b = 0x81, coerce_a = 0x82, coerce_i = 0x83, coerce_d = 0x84,
    coerce_s = 0x85, astype = 0x86, astypelate = 0x87, coerce_u = 0x88, coerce_o = 0x89,
    negate = 0x90, increment = 0x91, inclocal = 0x92, decrement = 0x93, declocal = 0x94,
    typeof_ = 0x95, not_ = 0x96, bitnot = 0x97,
    add = 0xA0, subtract = 0xA1, multiply = 0xA2, divide = 0xA3, modulo = 0xA4, lshift = 0xA5,
    rshift = 0xA6, urshift = 0xA7, bitand_ = 0xA8, bitor_ = 0xA9, bitxor = 0xAA, equals = 0xAB,
    strictequals = 0xAC, lessthan = 0xAD, lessequals = 0xAE, greaterthan = 0xAF,
    greaterequals = 0xB0, instanceof = 0xB1, istype = 0xB2, istypelate = 0xB3, in = 0xB4,
    increment_i = 0xC0, decrement_i = 0xC1, inclocal_i = 0xC2, declocal_i = 0xC3, negate_i = 0xC4,
    add_i = 0xC5, subtract_i = 0xC6, multiply_i = 0xC7,
    // The register number is part of these opcodes (getlocal2 is 0xD0 + 2), so they count as
    // having no operands, while getlocal and setlocal take the register as one.
    getlocal0 = 0xD0, getlocal1 = 0xD1, getlocal2 = 0xD2, getlocal3 = 0xD3,
    setlocal0 = 0xD4, setlocal1 = 0xD5, setlocal2 = 0xD6, setlocal3 = 0xD7,
    debug = 0xEF, debugline = 0xF0, debugfile = 0xF1, bkptline = 0xF2, timestamp = 0xF3,
};

// Branches (conditional and jump) take one s24 offset counted from the end of the instruction.
constexpr bool isBranch(Op op)
{
    // Relies on the branches filling 0x0C (ifnlt) to 0x1A (ifstrictne) without a gap.
    // lookupswitch, at 0x1B, stays outside because its offsets count from another position and it
    // carries several of them.
    return static_cast<uint8_t>(op) >= 0x0C && static_cast<uint8_t>(op) <= 0x1A;
}

// Number of variable-length operands of an instruction that is neither a branch,
// lookupswitch, pushbyte nor debug (those have assembler entries of their own).
constexpr int u30OperandCount(Op op)
{
    switch (op) {
    case Op::hasnext2:
    case Op::callmethod:
    case Op::callstatic:
    case Op::callsuper:
    case Op::callproperty:
    case Op::constructprop:
    case Op::callproplex:
    case Op::callsupervoid:
    case Op::callpropvoid:
        // For callproperty the two are the multiname index and the argument count; for hasnext2
        // they are two register numbers.
        return 2;
    // pushshort belongs here because its value is written as a variable-length integer, whereas
    // pushbyte is followed by one raw byte.
    case Op::getsuper: case Op::setsuper: case Op::dxns: case Op::kill: case Op::pushshort:
    case Op::pushstring: case Op::pushint: case Op::pushuint: case Op::pushdouble:
    case Op::pushnamespace: case Op::newfunction: case Op::call: case Op::construct:
    case Op::constructsuper: case Op::applytype: case Op::newobject: case Op::newarray:
    case Op::newclass: case Op::getdescendants: case Op::newcatch: case Op::findpropstrict:
    case Op::findproperty: case Op::finddef: case Op::getlex: case Op::setproperty:
    case Op::getlocal: case Op::setlocal: case Op::getscopeobject: case Op::getproperty:
    case Op::getouterscope: case Op::initproperty: case Op::deleteproperty: case Op::getslot:
    case Op::setslot: case Op::getglobalslot: case Op::setglobalslot: case Op::coerce:
    case Op::astype: case Op::inclocal: case Op::declocal: case Op::istype: case Op::inclocal_i:
    case Op::declocal_i: case Op::debugline: case Op::debugfile: case Op::bkptline:
        return 1;
    // Zero is also the answer for branches, lookupswitch, pushbyte and debug, which do have
    // operands. A caller has to rule those out first, as checkPlain does, before reading zero as
    // "opcode byte alone".
    default:
        return 0;
    }
}

}  // namespace abctest
