// The ABC instruction set: one line per named opcode, read by the opcode
// enumeration and by the opcode table that the verifier and the instruction
// printer share.
//
//   ABC_OPCODE(mnemonic, code, operand count, can throw, stack effect)
//
// The operand count is -1 for an opcode that is illegal in a method body:
// the internal instructions (named, but produced only by code writers). The
// stack effect is the net change of the operand stack without the parts that
// depend on operands (arguments of calls, runtime parts of multinames).
// Codes not listed are unassigned.
//
// Operand encodings: a branch and the default of lookupswitch are signed
// 24-bit offsets; pushbyte takes one byte; debug takes a byte, a u30, a byte
// and a u30; lookupswitch's second operand is the case count, followed by
// case count + 1 offsets; every other operand is a u30.
#pragma once

#include <cstdint>

#define ABC_OPCODE_LIST(ABC_OPCODE)                                \
    ABC_OPCODE(bkpt, 0x01, 0, 0, 0)                                \
    ABC_OPCODE(nop, 0x02, 0, 0, 0)                                 \
    ABC_OPCODE(throw, 0x03, 0, 1, -1)                              \
    ABC_OPCODE(getsuper, 0x04, 1, 1, 0)                            \
    ABC_OPCODE(setsuper, 0x05, 1, 1, -2)                           \
    ABC_OPCODE(dxns, 0x06, 1, 1, 0)                                \
    ABC_OPCODE(dxnslate, 0x07, 0, 1, -1)                           \
    ABC_OPCODE(kill, 0x08, 1, 0, 0)                                \
    ABC_OPCODE(label, 0x09, 0, 0, 0)                               \
    ABC_OPCODE(ifnlt, 0x0C, 1, 1, -2)                              \
    ABC_OPCODE(ifnle, 0x0D, 1, 1, -2)                              \
    ABC_OPCODE(ifngt, 0x0E, 1, 1, -2)                              \
    ABC_OPCODE(ifnge, 0x0F, 1, 1, -2)                              \
    ABC_OPCODE(jump, 0x10, 1, 0, 0)                                \
    ABC_OPCODE(iftrue, 0x11, 1, 0, -1)                             \
    ABC_OPCODE(iffalse, 0x12, 1, 0, -1)                            \
    ABC_OPCODE(ifeq, 0x13, 1, 1, -2)                               \
    ABC_OPCODE(ifne, 0x14, 1, 1, -2)                               \
    ABC_OPCODE(iflt, 0x15, 1, 1, -2)                               \
    ABC_OPCODE(ifle, 0x16, 1, 1, -2)                               \
    ABC_OPCODE(ifgt, 0x17, 1, 1, -2)                               \
    ABC_OPCODE(ifge, 0x18, 1, 1, -2)                               \
    ABC_OPCODE(ifstricteq, 0x19, 1, 0, -2)                         \
    ABC_OPCODE(ifstrictne, 0x1A, 1, 0, -2)                         \
    ABC_OPCODE(lookupswitch, 0x1B, 2, 0, -1)                       \
    ABC_OPCODE(pushwith, 0x1C, 0, 0, -1)                           \
    ABC_OPCODE(popscope, 0x1D, 0, 0, 0)                            \
    ABC_OPCODE(nextname, 0x1E, 0, 1, -1)                           \
    ABC_OPCODE(hasnext, 0x1F, 0, 1, -1)                            \
    ABC_OPCODE(pushnull, 0x20, 0, 0, 1)                            \
    ABC_OPCODE(pushundefined, 0x21, 0, 0, 1)                       \
    ABC_OPCODE(nextvalue, 0x23, 0, 1, -1)                          \
    ABC_OPCODE(pushbyte, 0x24, 1, 0, 1)                            \
    ABC_OPCODE(pushshort, 0x25, 1, 0, 1)                           \
    ABC_OPCODE(pushtrue, 0x26, 0, 0, 1)                            \
    ABC_OPCODE(pushfalse, 0x27, 0, 0, 1)                           \
    ABC_OPCODE(pushnan, 0x28, 0, 0, 1)                             \
    ABC_OPCODE(pop, 0x29, 0, 0, -1)                                \
    ABC_OPCODE(dup, 0x2A, 0, 0, 1)                                 \
    ABC_OPCODE(swap, 0x2B, 0, 0, 0)                                \
    ABC_OPCODE(pushstring, 0x2C, 1, 0, 1)                          \
    ABC_OPCODE(pushint, 0x2D, 1, 0, 1)                             \
    ABC_OPCODE(pushuint, 0x2E, 1, 0, 1)                            \
    ABC_OPCODE(pushdouble, 0x2F, 1, 0, 1)                          \
    ABC_OPCODE(pushscope, 0x30, 0, 0, -1)                          \
    ABC_OPCODE(pushnamespace, 0x31, 1, 0, 1)                       \
    ABC_OPCODE(hasnext2, 0x32, 2, 1, 1)                            \
    ABC_OPCODE(lix8, 0x33, -1, 1, 0)                               \
    ABC_OPCODE(lix16, 0x34, -1, 1, 0)                              \
    ABC_OPCODE(li8, 0x35, 0, 1, 0)                                 \
    ABC_OPCODE(li16, 0x36, 0, 1, 0)                                \
    ABC_OPCODE(li32, 0x37, 0, 1, 0)                                \
    ABC_OPCODE(lf32, 0x38, 0, 1, 0)                                \
    ABC_OPCODE(lf64, 0x39, 0, 1, 0)                                \
    ABC_OPCODE(si8, 0x3A, 0, 1, -2)                                \
    ABC_OPCODE(si16, 0x3B, 0, 1, -2)                               \
    ABC_OPCODE(si32, 0x3C, 0, 1, -2)                               \
    ABC_OPCODE(sf32, 0x3D, 0, 1, -2)                               \
    ABC_OPCODE(sf64, 0x3E, 0, 1, -2)                               \
    ABC_OPCODE(newfunction, 0x40, 1, 1, 1)                         \
    ABC_OPCODE(call, 0x41, 1, 1, -1)                               \
    ABC_OPCODE(construct, 0x42, 1, 1, 0)                           \
    ABC_OPCODE(callmethod, 0x43, 2, 1, 0)                          \
    ABC_OPCODE(callstatic, 0x44, 2, 1, 0)                          \
    ABC_OPCODE(callsuper, 0x45, 2, 1, 0)                           \
    ABC_OPCODE(callproperty, 0x46, 2, 1, 0)                        \
    ABC_OPCODE(returnvoid, 0x47, 0, 0, 0)                          \
    ABC_OPCODE(returnvalue, 0x48, 0, 1, -1)                        \
    ABC_OPCODE(constructsuper, 0x49, 1, 1, -1)                     \
    ABC_OPCODE(constructprop, 0x4A, 2, 1, 0)                       \
    ABC_OPCODE(callsuperid, 0x4B, -1, 1, 0)                        \
    ABC_OPCODE(callproplex, 0x4C, 2, 1, 0)                         \
    ABC_OPCODE(callinterface, 0x4D, -1, 1, 0)                      \
    ABC_OPCODE(callsupervoid, 0x4E, 2, 1, -1)                      \
    ABC_OPCODE(callpropvoid, 0x4F, 2, 1, -1)                       \
    ABC_OPCODE(sxi1, 0x50, 0, 0, 0)                                \
    ABC_OPCODE(sxi8, 0x51, 0, 0, 0)                                \
    ABC_OPCODE(sxi16, 0x52, 0, 0, 0)                               \
    ABC_OPCODE(applytype, 0x53, 1, 1, 0)                           \
    ABC_OPCODE(newobject, 0x55, 1, 1, 1)                           \
    ABC_OPCODE(newarray, 0x56, 1, 1, 1)                            \
    ABC_OPCODE(newactivation, 0x57, 0, 1, 1)                       \
    ABC_OPCODE(newclass, 0x58, 1, 1, 0)                            \
    ABC_OPCODE(getdescendants, 0x59, 1, 1, 0)                      \
    ABC_OPCODE(newcatch, 0x5A, 1, 1, 1)                            \
    ABC_OPCODE(findpropglobalstrict, 0x5B, -1, 1, 1)               \
    ABC_OPCODE(findpropglobal, 0x5C, -1, 1, 1)                     \
    ABC_OPCODE(findpropstrict, 0x5D, 1, 1, 1)                      \
    ABC_OPCODE(findproperty, 0x5E, 1, 1, 1)                        \
    ABC_OPCODE(finddef, 0x5F, 1, 1, 1)                             \
    ABC_OPCODE(getlex, 0x60, 1, 1, 1)                              \
    ABC_OPCODE(setproperty, 0x61, 1, 1, -2)                        \
    ABC_OPCODE(getlocal, 0x62, 1, 0, 1)                            \
    ABC_OPCODE(setlocal, 0x63, 1, 0, -1)                           \
    ABC_OPCODE(getglobalscope, 0x64, 0, 0, 1)                      \
    ABC_OPCODE(getscopeobject, 0x65, 1, 0, 1)                      \
    ABC_OPCODE(getproperty, 0x66, 1, 1, 0)                         \
    ABC_OPCODE(getouterscope, 0x67, 1, 0, 1)                       \
    ABC_OPCODE(initproperty, 0x68, 1, 1, -2)                       \
    ABC_OPCODE(deleteproperty, 0x6A, 1, 1, 0)                      \
    ABC_OPCODE(getslot, 0x6C, 1, 1, 0)                             \
    ABC_OPCODE(setslot, 0x6D, 1, 1, -2)                            \
    ABC_OPCODE(getglobalslot, 0x6E, 1, 0, 1)                       \
    ABC_OPCODE(setglobalslot, 0x6F, 1, 0, -1)                      \
    ABC_OPCODE(convert_s, 0x70, 0, 1, 0)                           \
    ABC_OPCODE(esc_xelem, 0x71, 0, 1, 0)                           \
    ABC_OPCODE(esc_xattr, 0x72, 0, 1, 0)                           \
    ABC_OPCODE(convert_i, 0x73, 0, 1, 0)                           \
    ABC_OPCODE(convert_u, 0x74, 0, 1, 0)                           \
    ABC_OPCODE(convert_d, 0x75, 0, 1, 0)                           \
    ABC_OPCODE(convert_b, 0x76, 0, 1, 0)                           \
    ABC_OPCODE(convert_o, 0x77, 0, 1, 0)                           \
    ABC_OPCODE(checkfilter, 0x78, 0, 1, 0)                         \
    ABC_OPCODE(coerce, 0x80, 1, 1, 0)                              \
    ABC_OPCODE(coerce_b, 0x81, 0, 1, 0)                            \
    ABC_OPCODE(coerce_a, 0x82, 0, 1, 0)                            \
    ABC_OPCODE(coerce_i, 0x83, 0, 1, 0)                            \
    ABC_OPCODE(coerce_d, 0x84, 0, 1, 0)                            \
    ABC_OPCODE(coerce_s, 0x85, 0, 1, 0)                            \
    ABC_OPCODE(astype, 0x86, 1, 1, 0)                              \
    ABC_OPCODE(astypelate, 0x87, 0, 1, -1)                         \
    ABC_OPCODE(coerce_u, 0x88, 0, 1, 0)                            \
    ABC_OPCODE(coerce_o, 0x89, 0, 1, 0)                            \
    ABC_OPCODE(negate, 0x90, 0, 1, 0)                              \
    ABC_OPCODE(increment, 0x91, 0, 1, 0)                           \
    ABC_OPCODE(inclocal, 0x92, 1, 1, 0)                            \
    ABC_OPCODE(decrement, 0x93, 0, 1, 0)                           \
    ABC_OPCODE(declocal, 0x94, 1, 1, 0)                            \
    ABC_OPCODE(typeof, 0x95, 0, 0, 0)                              \
    ABC_OPCODE(not, 0x96, 0, 0, 0)                                 \
    ABC_OPCODE(bitnot, 0x97, 0, 1, 0)                              \
    ABC_OPCODE(add, 0xA0, 0, 1, -1)                                \
    ABC_OPCODE(subtract, 0xA1, 0, 1, -1)                           \
    ABC_OPCODE(multiply, 0xA2, 0, 1, -1)                           \
    ABC_OPCODE(divide, 0xA3, 0, 1, -1)                             \
    ABC_OPCODE(modulo, 0xA4, 0, 1, -1)                             \
    ABC_OPCODE(lshift, 0xA5, 0, 1, -1)                             \
    ABC_OPCODE(rshift, 0xA6, 0, 1, -1)                             \
    ABC_OPCODE(urshift, 0xA7, 0, 1, -1)                            \
    ABC_OPCODE(bitand, 0xA8, 0, 1, -1)                             \
    ABC_OPCODE(bitor, 0xA9, 0, 1, -1)                              \
    ABC_OPCODE(bitxor, 0xAA, 0, 1, -1)                             \
    ABC_OPCODE(equals, 0xAB, 0, 1, -1)                             \
    ABC_OPCODE(strictequals, 0xAC, 0, 1, -1)                       \
    ABC_OPCODE(lessthan, 0xAD, 0, 1, -1)                           \
    ABC_OPCODE(lessequals, 0xAE, 0, 1, -1)                         \
    ABC_OPCODE(greaterthan, 0xAF, 0, 1, -1)                        \
    ABC_OPCODE(greaterequals, 0xB0, 0, 1, -1)                      \
    ABC_OPCODE(instanceof, 0xB1, 0, 1, -1)                         \
    ABC_OPCODE(istype, 0xB2, 1, 1, 0)                              \
    ABC_OPCODE(istypelate, 0xB3, 0, 1, -1)                         \
    ABC_OPCODE(in, 0xB4, 0, 1, -1)                                 \
    ABC_OPCODE(increment_i, 0xC0, 0, 1, 0)                         \
    ABC_OPCODE(decrement_i, 0xC1, 0, 1, 0)                         \
    ABC_OPCODE(inclocal_i, 0xC2, 1, 1, 0)                          \
    ABC_OPCODE(declocal_i, 0xC3, 1, 1, 0)                          \
    ABC_OPCODE(negate_i, 0xC4, 0, 1, 0)                            \
    ABC_OPCODE(add_i, 0xC5, 0, 1, -1)                              \
    ABC_OPCODE(subtract_i, 0xC6, 0, 1, -1)                         \
    ABC_OPCODE(multiply_i, 0xC7, 0, 1, -1)                         \
    ABC_OPCODE(getlocal0, 0xD0, 0, 0, 1)                           \
    ABC_OPCODE(getlocal1, 0xD1, 0, 0, 1)                           \
    ABC_OPCODE(getlocal2, 0xD2, 0, 0, 1)                           \
    ABC_OPCODE(getlocal3, 0xD3, 0, 0, 1)                           \
    ABC_OPCODE(setlocal0, 0xD4, 0, 0, -1)                          \
    ABC_OPCODE(setlocal1, 0xD5, 0, 0, -1)                          \
    ABC_OPCODE(setlocal2, 0xD6, 0, 0, -1)                          \
    ABC_OPCODE(setlocal3, 0xD7, 0, 0, -1)                          \
    ABC_OPCODE(debug, 0xEF, 4, 1, 0)                               \
    ABC_OPCODE(debugline, 0xF0, 1, 1, 0)                           \
    ABC_OPCODE(debugfile, 0xF1, 1, 1, 0)                           \
    ABC_OPCODE(bkptline, 0xF2, 1, 0, 0)                            \
    ABC_OPCODE(timestamp, 0xF3, 0, 0, 0)                           \
    ABC_OPCODE(restargc, 0xF4, -1, 0, 1)                           \
    ABC_OPCODE(restarg, 0xF5, -1, 1, 0)

namespace tolvane {

// OP_ and the mnemonic: OP_getproperty is 0x66.
enum AbcOpcode : uint8_t {
#define ABC_OPCODE_ENUM(name, code, operands, canThrow, stack) OP_##name = code,
    ABC_OPCODE_LIST(ABC_OPCODE_ENUM)
#undef ABC_OPCODE_ENUM
};

}  // namespace tolvane
