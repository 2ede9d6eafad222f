/*
 * Turns a shader token stream into the text of one GLSL ES fragment program, or into an empty
 * string when it refuses the stream. A single forward pass takes each instruction, folds away its
 * address and predicate tokens and dispatches on the opcode. The handlers build source and target
 * texts and append to two buffers, global declarations and the body of main, which are joined at
 * the end. Since the pass does not look back, samplers, integer loop constants, relatively
 * addressed inputs and predicates must be set up before the instructions that use them. The loop
 * name counter is the state translations share.
 */
#include "render/gpu/shaders/BytecodeTranslator.h"

#include "render/gpu/GpuPlayerServices.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace shaders {

namespace {

constexpr uint32_t kEndToken = 0x0000FFFFu;
constexpr uint32_t kCommentOpcode = 0xFFFEu;
// Register numbers are 11 bits wide, 0 to 2047, so a number taken from a token fits the bitsets
// and vectors of this size without a further check.
constexpr int32_t kRegisterLimit = 2048;
// Smaller than the number range of a token, so a sampler number is compared with it before it
// indexes the type array.
constexpr int32_t kSamplerLimit = 32;
// Relative sources of one instruction (each names its address token).
constexpr int32_t kRelativeLimit = 4;
// On a source this bit announces that an address token follows; on a written register it makes the
// translation fail.
constexpr uint32_t kRelativeBit = 0x2000u;
// Counted loops run at most this many times, as the token format allows.
constexpr int32_t kLoopCountLimit = 255;
// The letter set for register masks and swizzles. Texture coordinates are addressed with xyzw in
// textureLoad; GLSL forbids mixing the sets within one selector, not within one program.
constexpr const char kLetters[] = "rgba";

// Numbers the loop variables of repeat instructions across every translation
// of the process, so that two loops never share a name.
std::atomic<uint32_t> g_loopCounter{0};

// Values as registerType assembles them. An entry here does not make a register usable everywhere:
// name has no text for the loop counter, and destination accepts temporaries and the colour output
// alone.
enum RegisterType : int32_t {
    kTemporary = 0,
    kInput = 1,
    kConstant = 2,
    kTexture = 3,
    kIntConstant = 7,
    kColorOut = 8,
    kSampler = 10,
    kBoolConstant = 14,
    kLoopCounter = 15,
    kPredicate = 19,
};

// Sampler types of the declarations.
enum SamplerType : uint8_t { kSampler1D = 1, kSampler2D = 2, kSamplerCube = 3, kSampler3D = 4 };

// Compared with the low 16 bits of an instruction token. The helper functions below test the same
// numbers as plain literals, so an opcode added here may have to be added there too.
enum Opcode : uint32_t {
    kMov = 1, kAdd = 2, kSub = 3, kMad = 4, kMul = 5, kRcp = 6, kRsq = 7, kDp3 = 8, kDp4 = 9,
    kMin = 10, kMax = 11, kExp = 14, kLog = 15, kLrp = 18, kFrc = 19,
    kM4x4 = 20, kM4x3 = 21, kM3x4 = 22, kM3x3 = 23, kM3x2 = 24,
    kCall = 25, kCallnz = 26, kLoop = 27, kRet = 28, kEndloop = 29, kLabel = 30, kDcl = 31,
    kPow = 32, kCrs = 33, kAbs = 35, kNrm = 36, kSincos = 37, kRep = 38, kEndrep = 39,
    kIf = 40, kIfc = 41, kElse = 42, kEndif = 43, kBreak = 44, kBreakc = 45,
    kDefb = 47, kDefi = 48, kTexkill = 65, kTexld = 66, kDef = 81, kCmp = 88, kDp2add = 90,
    kDsx = 91, kDsy = 92, kTexldd = 93, kSetp = 94, kBreakp = 96,
};

// The type is split in the token: its low three bits sit in bits 28 to 30, its upper two in bits
// 11 and 12. For 0x20000800 the first part gives 2 and the second 0x800 >> 8 = 8, together 10, a
// sampler.
int32_t registerType(uint32_t token) { return static_cast<int32_t>(((token >> 28) & 7u) | ((token >> 8) & 0x18u)); }
int32_t registerNumber(uint32_t token) { return static_cast<int32_t>(token & 0x7FFu); }
// Masks, swizzles and modifiers are left out of the comparison, so r1.rg and -r1.b count as the
// same register.
bool sameRegister(uint32_t a, uint32_t b) {
    return registerType(a) == registerType(b) && registerNumber(a) == registerNumber(b);
}

// Component indices written by a destination mask, in order.
int32_t maskComponents(uint32_t token, int32_t* components) {
    // Mask bits 16, 17 and 19 give 0, 1, 3 and a count of 3. Entries beyond the count are not
    // written, so callers must not read them.
    int32_t count = 0;
    for (int32_t k = 0; k < 4; ++k) {
        if (token & (0x10000u << k)) {
            components[count++] = k;
        }
    }
    return count;
}

// For operands that are read from their first component on, whatever the destination mask: dot and
// cross products, scalar conditions and angles. The source's own swizzle still applies to these
// positions.
const int32_t kFirstComponents[4] = {0, 1, 2, 3};

const char* comparisonText(uint32_t control) {
    // The control value is one-based: 3 picks the third entry, " >= ". Values outside 1 to 6 give
    // null, which the callers turn into a refusal.
    static const char* const texts[] = {" > ", " == ", " >= ", " < ", " != ", " <= "};
    return control >= 1 && control <= 6 ? texts[control - 1] : nullptr;
}

// GLSL has no vec1, so a single component becomes a plain float.
std::string vectorType(int32_t count) { return count == 1 ? "float" : "vec" + std::to_string(count); }

// The component-wise forms of the comparisons, in the same order.
const char* comparisonFunction(uint32_t control) {
    // The relational operators of GLSL take scalars; vectors need these functions, which return a
    // bvec. The entries must stay in step with comparisonText, since setPredicate validates the
    // control value there and then indexes here without another test.
    static const char* const names[] = {"greaterThan(", "equal(", "greaterThanEqual(", "lessThan(", "notEqual(",
                                        "lessThanEqual("};
    return control >= 1 && control <= 6 ? names[control - 1] : nullptr;
}

// Instructions whose first operand is a source rather than a destination.
bool startsWithSource(uint32_t opcode) {
    // compactOperands relies on this: for these opcodes operand 0 may itself carry an address
    // token, for the others the search starts at operand 1.
    return opcode == 25 || opcode == 26 || opcode == 27 || opcode == 38 || opcode == 40 || opcode == 41 ||
           opcode == 45 || opcode == 96;
}

// Instructions that write their destination and nothing else: the ones a
// predicate may guard.
bool predicable(uint32_t opcode) {
    // Flow control, declarations, texkill and setp are left out because predicated works by
    // redirecting a written register and then copying it; an instruction without such a register
    // could not be guarded that way.
    return (opcode >= 1 && opcode <= 11) || opcode == 14 || opcode == 15 || (opcode >= 18 && opcode <= 24) ||
           opcode == 32 || opcode == 33 || (opcode >= 35 && opcode <= 37) || opcode == 66 || opcode == 88 ||
           (opcode >= 90 && opcode <= 92);
}

// Instructions whose operands are values rather than register parameters.
bool takesValues(uint32_t opcode) { return opcode == 31 || opcode == 47 || opcode == 48 || opcode == 81; }

// Holds the state of one translation. Nothing is reset between calls, so an instance serves a
// single run. Methods returning false may already have extended the declarations or the body; that
// is harmless because run then drops both buffers.
class Translator {
public:
    explicit Translator(const GpuPlayerServices* services) : m_services(services) {}

    std::string run(const ShaderBytecode& bytecode);

private:
    // One instruction; `next` and `end` bound the tokens after it for the
    // dot-product matrix form, which may consume following instructions
    // (their count is added to `consumed`).
    bool instruction(uint32_t token, const uint32_t* operands, int32_t count, const uint32_t* next,
                     const uint32_t* end, int32_t& consumed);

    bool name(uint32_t token, bool asSource, std::string& out);
    void declareSource(uint32_t token);
    bool destination(uint32_t token, std::string& out);
    bool source(uint32_t token, const int32_t* components, int32_t count, std::string& out);
    bool registerText(uint32_t token, const int32_t* components, int32_t count, std::string& out);
    bool relativeText(uint32_t token, const int32_t* components, int32_t count, std::string& out);
    bool compactOperands(uint32_t opcode, const uint32_t* operands, int32_t length, uint32_t* compact,
                         int32_t& count);
    bool setPredicate(uint32_t control, const uint32_t* operands);
    bool predicateSource(uint32_t token, std::string& out);
    bool countedLoop(const uint32_t* operands);
    bool predicated(uint32_t token, uint32_t predicate, const uint32_t* operands, int32_t count);
    void resultModifiers(uint32_t destinationToken, int32_t count, std::string& open, std::string& close) const;
    bool assign(uint32_t destinationToken, const std::string& expression, int32_t count);

    bool conditionalSelect(const uint32_t* operands);
    bool dotProducts(uint32_t destinationToken, uint32_t vectorToken, uint32_t constantToken, int32_t columns,
                     int32_t rows);
    bool dotMatrixForm(uint32_t token, const uint32_t* operands, const uint32_t* next, const uint32_t* end,
                       int32_t& consumed);
    bool textureLoad(uint32_t token, const uint32_t* operands);
    bool declare(const uint32_t* operands);
    bool defineConstant(uint32_t opcode, const uint32_t* operands, int32_t count);
    bool openBlock(char kind);
    bool inLoop() const { return m_loopDepth > 0; }
    static bool isLoop(char kind) { return kind == 'r' || kind == 'l'; }

    // The counter values of an open counted loop: start, start + step, ...
    struct LoopRange {
        // The counter in pass k is start + k * step for k below count: start 1, step 2, count 3
        // gives 1, 3, 5. relativeText lists registers from exactly these values.
        int32_t start;
        int32_t step;
        int32_t count;
    };

    // May be null; number formatting then falls back to the C library.
    const GpuPlayerServices* m_services;
    // Text for global scope, appended when a register is first needed or declared, so each
    // declaration stands ahead of main however late in the stream it arises.
    std::string m_declarations;
    std::string m_body;
    // The bitsets record which names already have a declaration, because GLSL rejects a second one
    // in the same scope. A bit in m_constants stands for either form, uniform or defined constant,
    // so whichever comes first shuts out the other.
    std::bitset<kRegisterLimit> m_temporaries;
    std::bitset<kRegisterLimit> m_constants;
    std::bitset<kRegisterLimit> m_textureCoordinates;
    std::bitset<kRegisterLimit> m_inputs;
    std::bitset<kRegisterLimit> m_bools;
    std::bitset<kRegisterLimit> m_ints;
    // Component count of each texture coordinate varying, needed where a whole coordinate is
    // compared with a vector of equal size.
    std::vector<uint8_t> m_textureWidths = std::vector<uint8_t>(kRegisterLimit, 4);
    // Zero means not declared, and textureLoad refuses such a sampler since it could not choose a
    // lookup function.
    uint8_t m_samplerTypes[kSamplerLimit] = {};
    // Values of the integer constants defined so far (x, y, z).
    std::vector<std::array<int32_t, 3>> m_intValues = std::vector<std::array<int32_t, 3>>(kRegisterLimit);
    // Open blocks, innermost last: 'i' for an if, 'e' once its else was seen, 'r' for rep and 'l'
    // for a counted loop.
    std::vector<char> m_blocks;
    // One entry for each open 'l' block, pushed and popped together with it. A rep adds none, so
    // inside a rep the enclosing counted loop still supplies the counter.
    std::vector<LoopRange> m_loops;
    // Address tokens of the current instruction, indexed by the slot written into the source. The
    // next call of compactOperands overwrites them.
    uint32_t m_relative[kRelativeLimit] = {};
    int32_t m_relativeCount = 0;
    // Counts rep and counted loops together, so a break nested in an if is accepted as long as
    // some loop encloses it.
    int32_t m_loopDepth = 0;
    // These flags are gathered during the pass because the extension lines they call for must
    // stand at the top of the text, before anything that shows the need has been translated.
    bool m_readsFramebuffer = false;
    bool m_usesDerivatives = false;
    bool m_usesTexture3D = false;
    bool m_predicateDeclared = false;
    // A predicated instruction writes the scratch vector "pt" first.
    bool m_redirect = false;
    // Tells a predicated instruction that produced a value from a self-move that emitted nothing;
    // copying from the scratch vector after the latter would bring in an older value.
    bool m_redirectWritten = false;
    bool m_scratchDeclared = false;
};

std::string Translator::run(const ShaderBytecode& bytecode) {
    // One token is stepped over and at least one more must follow for there to be an instruction.
    if (!bytecode.tokens || bytecode.tokenCount < 2) {
        return {};
    }
    const uint32_t* tokens = bytecode.tokens;
    int32_t end = bytecode.tokenCount;
    // A closing end token is taken off the range, so the length check below cannot count it as an
    // operand.
    if (tokens[end - 1] == kEndToken) {
        --end;
    }
    int32_t at = 1;
    while (at < end) {
        const uint32_t token = tokens[at];
        const uint32_t opcode = token & 0xFFFFu;
        // The upper 16 bits hold the comment's length in tokens: 0x0003FFFE at index 5 continues
        // at 5 + 1 + 3 = 9. Comments are skipped before the length field is read, as their upper
        // bits mean something else.
        if (opcode == kCommentOpcode) {
            // A comment running past the last token ends the program.
            at += 1 + static_cast<int32_t>(token >> 16);
            continue;
        }
        // An end token inside the stream stops the pass; what follows it is ignored.
        if (token == kEndToken) {
            break;
        }
        // Four bits, so 0 to 15 operand tokens. With end 10 and the instruction at index 7 two
        // tokens remain, and a length of 3 is refused before anything is read past the end.
        const int32_t length = static_cast<int32_t>((token >> 24) & 0xFu);
        if (length > end - at - 1) {
            return {};
        }
        // A predicated instruction carries its predicate token after the
        // destination.
        const uint32_t* operands = tokens + at + 1;
        int32_t operandCount = length;
        uint32_t predicate = 0;
        uint32_t unguarded[16];
        // The predicate is taken out so that the rest looks like the plain instruction:
        // destination, predicate, source becomes destination, source. Two operands are the least
        // that can hold a destination and a predicate, and at most 14 remain for the 16 places.
        if (token & 0x10000000u) {
            if (!predicable(opcode) || length < 2) {
                return {};
            }
            predicate = operands[1];
            unguarded[0] = operands[0];
            std::copy(operands + 2, operands + length, unguarded + 1);
            operands = unguarded;
            operandCount = length - 1;
        }
        // Compaction only removes tokens, so at most 15 places are filled.
        uint32_t compact[16];
        int32_t count = operandCount;
        if (!compactOperands(opcode, operands, operandCount, compact, count)) {
            return {};
        }
        int32_t consumed = 0;
        // A predicated instruction gets no view of the tokens after it and is therefore never
        // merged with its neighbours into a matrix product.
        if (predicate ? !predicated(token, predicate, compact, count)
                      : !instruction(token, compact, count, tokens + at + 1 + length, tokens + end, consumed)) {
            return {};
        }
        // The step uses the length from the stream, not the compacted count, since predicate and
        // address tokens occupy places too. consumed covers whole instructions that a matrix
        // product has already taken in.
        at += 1 + length + consumed;
    }
    // A block left open would give unbalanced braces, and a stream that produced no text at all is
    // no program; both yield the empty string.
    if (!m_blocks.empty() || (m_declarations.empty() && m_body.empty())) {
        return {};
    }
    std::string text;
    // GLSL ES wants extension directives ahead of all other statements, so they precede the
    // precision line and the declarations.
    if (m_readsFramebuffer) {
        text += "#extension GL_NV_shader_framebuffer_fetch : enable\n";
    }
    if (m_usesDerivatives) {
        text += "#extension GL_OES_standard_derivatives : enable\n";
    }
    if (m_usesTexture3D) {
        text += "#extension GL_OES_texture_3D : enable\n";
    }
    // Fragment programs have no default float precision; the select blocks
    // declare plain floats.
    text += "precision highp float;\n";
    text += m_declarations;
    text += "void main(void)\n{\n";
    text += m_body;
    text += "}\n";
    return text;
}

// Appends the GLSL name of a register, without mask or swizzle: type 2 with number 5 gives "c5".
// On failure out is left as it was, since every refusal comes before the append.
bool Translator::name(uint32_t token, bool asSource, std::string& out) {
    const int32_t number = registerNumber(token);
    const char* letters = nullptr;
    bool numbered = true;
    switch (registerType(token)) {
        case kTemporary: letters = "r"; break;
        case kInput: letters = "_Color"; break;
        case kConstant: letters = "c"; break;
        case kTexture: letters = "_TexCoord"; break;
        case kIntConstant: letters = "i"; break;
        case kColorOut:
            // Just one colour output is supported. Written it is gl_FragColor; read it is the
            // colour already in the framebuffer.
            if (number != 0) {
                return false;
            }
            numbered = false;
            letters = asSource ? "gl_LastFragColor" : "gl_FragColor";
            // Once set the flag stays set, so a later write to the colour output does not lose the
            // extension line.
            m_readsFramebuffer = m_readsFramebuffer || asSource;
            break;
        case kSampler: letters = "s"; break;
        case kBoolConstant: letters = "b"; break;
        case kPredicate:
            // There is a single predicate register, p0.
            if (number != 0) {
                return false;
            }
            letters = "p";
            break;
        default:
            // Output, depth, label and the other register kinds have no
            // declared GLSL name here; the loop counter is only an address.
            return false;
    }
    out += letters;
    if (numbered) {
        out += std::to_string(number);
    }
    return true;
}

// Gives constants and texture coordinates that are read without an earlier definition a default
// declaration: a uniform the host must supply, or a two-component varying. Other register types
// pass through unchanged. The bit is set together with the text, so repeated reads add nothing.
void Translator::declareSource(uint32_t token) {
    const int32_t number = registerNumber(token);
    if (registerType(token) == kConstant && !m_constants[number]) {
        m_constants.set(number);
        m_declarations += "uniform highp vec4 c" + std::to_string(number) + ";\n";
    } else if (registerType(token) == kTexture && !m_textureCoordinates[number]) {
        m_textureCoordinates.set(number);
        // Kept in step with the vec2 below, because texkill builds its comparison vector from this
        // width.
        m_textureWidths[number] = 2;
        m_declarations += "varying highp vec2 _TexCoord" + std::to_string(number) + ";\n";
    }
}

// Builds the left side of an assignment, such as "r3.rgb", and declares a temporary at its first
// write. An empty mask, a relative address or a register type that cannot be written is refused.
bool Translator::destination(uint32_t token, std::string& out) {
    const int32_t type = registerType(token);
    if ((type != kTemporary && type != kColorOut) || (token & 0x000F0000u) == 0 || (token & 0x2000u)) {
        return false;
    }
    // While a predicated instruction is being translated, every result goes to the scratch vector
    // under the same mask. The real register is left undeclared here; predicated calls this method
    // again with redirection off, which checks and declares it.
    if (m_redirect) {
        if (!m_scratchDeclared) {
            m_scratchDeclared = true;
            m_declarations += "highp vec4 pt;\n";
        }
        m_redirectWritten = true;
        out += "pt";
    } else if (!name(token, false, out)) {
        return false;
    }
    const int32_t number = registerNumber(token);
    if (type == kTemporary && !m_temporaries[number] && !m_redirect) {
        m_temporaries.set(number);
        m_declarations += "highp vec4 r" + std::to_string(number) + ";\n";
    }
    // A full mask needs no suffix; bits 16 and 18 alone give ".rb".
    if ((token & 0x000F0000u) != 0x000F0000u) {
        int32_t components[4];
        const int32_t count = maskComponents(token, components);
        out += '.';
        for (int32_t k = 0; k < count; ++k) {
            out += kLetters[components[k]];
        }
    }
    return true;
}

// Appends a register with the components that the wanted positions select through its swizzle.
// Source modifiers are not looked at here; source wraps them around the result.
bool Translator::registerText(uint32_t token, const int32_t* components, int32_t count, std::string& text) {
    if (!name(token, true, text)) {
        return false;
    }
    declareSource(token);
    const int32_t type = registerType(token);
    // Two bits per position, lowest first, so 0xE4 maps each position to itself and can be dropped
    // when all four are read. With 0x1B and positions 0 and 2 the fields are 3 and 1, giving
    // ".ag".
    const uint32_t swizzle = (token >> 16) & 0xFFu;
    // Integer and boolean constants are declared as scalars.
    if (type != kIntConstant && type != kBoolConstant && !(count == 4 && swizzle == 0xE4u)) {
        text += '.';
        for (int32_t k = 0; k < count; ++k) {
            text += kLetters[(swizzle >> (2 * components[k])) & 3u];
        }
    }
    return true;
}

// A constant or an input addressed by the loop counter: the counter takes
// only the values of the innermost counted loop, so the read is a choice
// among the registers those values reach (GLSL ES indexes no separately
// named uniforms or varyings). Inputs must all be declared.
bool Translator::relativeText(uint32_t token, const int32_t* components, int32_t count, std::string& text) {
    // The slot was put here by compactOperands and leads back to the address token. Without an
    // open counted loop the counter has no known values, and the read is refused.
    const auto slot = static_cast<int32_t>((token >> 14) & 3u);
    const int32_t type = registerType(token);
    if (slot >= m_relativeCount || (type != kConstant && type != kInput) || m_loops.empty()) {
        return false;
    }
    const uint32_t address = m_relative[slot];
    if (registerType(address) != kLoopCounter || registerNumber(address) != 0) {
        return false;
    }
    const LoopRange& loop = m_loops.back();
    const int32_t base = registerNumber(token);
    // Clears the relative bit, the slot, the modifier and the register number, so that each
    // candidate number can be set in turn. The modifier is applied once, around the whole choice.
    const uint32_t plain = token & ~(kRelativeBit | 0xC000u | 0x0F0007FFu);
    std::string choice;
    int32_t closes = 0;
    // With base 4 and counter values 0, 1, 2 the text becomes (aL == 0 ? c4 : (aL == 1 ? c5 :
    // c6)), each register with its swizzle. The last candidate needs no test. A loop of zero
    // passes still yields one register, because its body must be valid GLSL even though it never
    // runs.
    for (int32_t k = 0; k < std::max(loop.count, 1); ++k) {
        // Start and step are arbitrary 32-bit values from the stream, so the sum is formed in 64
        // bits and checked before it is narrowed to a register number.
        const int64_t number = int64_t {base} + loop.start + int64_t {k} * loop.step;
        if (number < 0 || number >= kRegisterLimit || (type == kInput && !m_inputs[static_cast<size_t>(number)])) {
            return false;
        }
        std::string one;
        if (!registerText(plain | static_cast<uint32_t>(number), components, count, one)) {
            return false;
        }
        if (k + 1 < std::max(loop.count, 1)) {
            choice += "(aL == " + std::to_string(number - base) + " ? " + one + " : ";
            ++closes;
        } else {
            choice += one;
        }
    }
    text += choice + std::string(static_cast<size_t>(closes), ')');
    return true;
}

// Reads an operand as text: the register first, then the modifier from bits 24 to 27 around it.
// The text is appended to out, so callers that reuse a string must clear it. Modifier values
// without a case leave the register text as it is.
bool Translator::source(uint32_t token, const int32_t* components, int32_t count, std::string& out) {
    std::string text;
    if (!((token & kRelativeBit) ? relativeText(token, components, count, text)
                                 : registerText(token, components, count, text))) {
        return false;
    }
    switch ((token >> 24) & 0xFu) {
        case 1: out += "-(" + text + ")"; break;
        case 2: out += "(" + text + " - .5)"; break;
        case 3: out += "(1.0 - " + text + ")"; break;
        case 7: out += "(" + text + " * 2.0)"; break;
        case 8: out += "-(" + text + " * 2.0 - 1.0)"; break;
        case 9:
        case 10: return false;  // projective divides name no register
        case 11: out += "abs(" + text + ")"; break;
        case 12: out += "-abs(" + text + ")"; break;
        case 13: out += "!" + text; break;
        default: out += text; break;
    }
    return true;
}

// Produces the text to put before and after an expression of count components, from 1 to 4.
// Scaling sits inside the clamp and so takes effect first: shift 1 with saturation turns x into
// clamp((x)*2.0, 0.0, 1.0).
void Translator::resultModifiers(uint32_t destinationToken, int32_t count, std::string& open, std::string& close) const {
    const bool saturate = (destinationToken >> 20) & 1u;
    const uint32_t shift = (destinationToken >> 24) & 0xFu;
    // Partial precision changes nothing in GLSL, where precision belongs to
    // declarations.
    open = saturate ? "clamp(" : "";
    close.clear();
    // The four-bit shift is signed in effect: 1 gives ")*2.0", while 15 stands for -1 and gives
    // ")/2.0", and 14 gives ")/4.0".
    if (shift) {
        open += "(";
        close = shift < 8 ? ")*" + std::to_string(1 << shift) + ".0" : ")/" + std::to_string(1 << (16 - shift)) + ".0";
    }
    if (saturate) {
        static const char* const bounds[] = {", 0.0, 1.0)", ", vec2(0.0,0.0), vec2(1.0,1.0))",
                                             ", vec3(0.0,0.0,0.0), vec3(1.0,1.0,1.0))",
                                             ", vec4(0.0,0.0,0.0,0.0), vec4(1.0,1.0,1.0,1.0))"};
        close += bounds[count - 1];
    }
}

// Shared last step of the arithmetic handlers. count must be the number of components in the
// destination mask, as GLSL requires both sides to have the same type and the clamp bounds are
// chosen by it.
bool Translator::assign(uint32_t destinationToken, const std::string& expression, int32_t count) {
    std::string target;
    if (!destination(destinationToken, target)) {
        return false;
    }
    std::string open;
    std::string close;
    resultModifiers(destinationToken, count, open, close);
    m_body += target + " = " + open + expression + close + ";\n";
    return true;
}

// Called after the operands of a block header have been resolved and before its text is emitted,
// so a refused header leaves no block on the stack. The limit bounds how deeply the produced
// braces can nest.
bool Translator::openBlock(char kind) {
    if (static_cast<int32_t>(m_blocks.size()) >= kMaxBytecodeNesting) {
        return false;
    }
    m_blocks.push_back(kind);
    m_loopDepth += isLoop(kind);
    return true;
}

// The operands without the address tokens of relative sources: each such
// source keeps its slot in bits 14..15 (reserved in the format), and the
// address token waits in `m_relative`.
bool Translator::compactOperands(uint32_t opcode, const uint32_t* operands, int32_t length, uint32_t* compact,
                                 int32_t& count) {
    m_relativeCount = 0;
    count = 0;
    // The destination is passed over, so a relative destination keeps its bit and is refused later
    // by destination.
    const int32_t firstSource = startsWithSource(opcode) ? 0 : 1;
    for (int32_t k = 0; k < length; ++k) {
        uint32_t token = operands[k];
        // Literal operands of definitions are arbitrary bit patterns and may have bit 13 set
        // without meaning an address, hence the exception for them.
        if (!takesValues(opcode) && k >= firstSource && (token & kRelativeBit)) {
            if (k + 1 >= length || m_relativeCount >= kRelativeLimit) {
                return false;
            }
            // For destination, relative source, address, source the result is destination, source
            // with slot 0, source, and a count of 3. Two bits hold the slot, which is why four
            // relative sources are the most.
            token = (token & ~0xC000u) | static_cast<uint32_t>(m_relativeCount) << 14;
            m_relative[m_relativeCount++] = operands[++k];
        }
        compact[count++] = token;
    }
    return true;
}

// setp: the predicate's written components from a comparison of the two
// sources.
bool Translator::setPredicate(uint32_t control, const uint32_t* operands) {
    // Both sources are read at the written positions, so each predicate component compares the
    // matching components of the two operands.
    int32_t written[4];
    const int32_t width = maskComponents(operands[0], written);
    const char* comparison = comparisonText(control);
    std::string target;
    std::string a;
    std::string b;
    // A predicate takes no result modifier.
    if (registerType(operands[0]) != kPredicate || width == 0 || !comparison || (operands[0] & 0x0FF00000u) ||
        (operands[0] & kRelativeBit) || !name(operands[0], false, target) ||
        !source(operands[1], written, width, a) || !source(operands[2], written, width, b)) {
        return false;
    }
    // Starts with all components false, so one that no setp has written yet has a defined value.
    // Declaring it here also unlocks the predicate for the instructions that test it.
    if (!m_predicateDeclared) {
        m_predicateDeclared = true;
        m_declarations += "bvec4 p0 = bvec4(false);\n";
    }
    if (width < 4) {
        target += '.';
        for (int32_t k = 0; k < width; ++k) {
            target += kLetters[written[k]];
        }
    }
    // One component uses the plain operator, several the bvec function: mask rg with control 4
    // gives p0.rg = lessThan(a, b).
    m_body += target + " = " +
              (width == 1 ? "(" + a + comparison + b + ")" : comparisonFunction(control) + a + ", " + b + ")") + ";\n";
    return true;
}

// One component of the predicate as a condition, negated by modifier 13.
bool Translator::predicateSource(uint32_t token, std::string& out) {
    // The predicate must have been written by an earlier setp, otherwise p0 would have no
    // declaration. The swizzle's first field picks the component, giving for example "p0.g" or
    // "!p0.g".
    const uint32_t modifier = (token >> 24) & 0xFu;
    if (registerType(token) != kPredicate || (modifier != 0 && modifier != 13) || !m_predicateDeclared ||
        (token & kRelativeBit)) {
        return false;
    }
    return source(token, kFirstComponents, 1, out);
}

// loop aL, i: the integer constant's x iterations, the counter starting at
// its y and moving by its z. The constant must be defined, so that the loop
// has the constant bounds GLSL ES asks for; the counter is the loop body's
// own "aL", shadowing an outer loop's.
// A predicated instruction: its value goes to "pt" with the instruction's
// mask (every source read before anything is written), then each written
// component is copied where the predicate's component selected by the
// predicate swizzle holds (negated by modifier 13).
bool Translator::predicated(uint32_t token, uint32_t predicate, const uint32_t* operands, int32_t count) {
    const uint32_t modifier = (predicate >> 24) & 0xFu;
    if (count < 1 || registerType(predicate) != kPredicate || registerNumber(predicate) != 0 || !m_predicateDeclared ||
        (modifier != 0 && modifier != 13) || (predicate & kRelativeBit)) {
        return false;
    }
    m_redirect = true;
    m_redirectWritten = false;
    int32_t consumed = 0;
    // The predicate bit is removed from the token, and null bounds are passed because merging
    // following instructions would put them under this predicate as well.
    const bool done = instruction(token & ~0x10000000u, operands, count, nullptr, nullptr, consumed);
    // Cleared before the outcome is looked at, so that the copies below, which call destination
    // again, reach the real register.
    m_redirect = false;
    if (!done) {
        return false;
    }
    if (!m_redirectWritten) {
        // A move of a register to itself: nothing changes either way.
        return true;
    }
    int32_t written[4];
    const int32_t width = maskComponents(operands[0], written);
    const uint32_t swizzle = (predicate >> 16) & 0xFFu;
    for (int32_t k = 0; k < width; ++k) {
        std::string target;
        // Each copy addresses a single component. Saturation and scaling bits are dropped along
        // with the mask, since the value in the scratch vector already has them applied.
        if (!destination((operands[0] & ~0x0FFF0000u) | (0x10000u << written[k]), target)) {
            return false;
        }
        // With mask rg, an identity swizzle and modifier 13 the lines are "if (!p0.r) r1.r =
        // pt.r;" and "if (!p0.g) r1.g = pt.g;".
        m_body += std::string("if (") + (modifier == 13 ? "!" : "") + "p0." +
                  kLetters[(swizzle >> (2 * written[k])) & 3u] + ") " + target + " = pt." + kLetters[written[k]] +
                  ";\n";
    }
    return true;
}

// Needs a preceding defi for the constant, whose stored values are written into the text as
// literals. openBlock comes last in the checks, so a refused loop leaves both stacks untouched.
bool Translator::countedLoop(const uint32_t* operands) {
    const uint32_t counter = operands[0];
    const uint32_t constant = operands[1];
    if (registerType(counter) != kLoopCounter || registerNumber(counter) != 0 || registerType(constant) != kIntConstant ||
        !m_ints[registerNumber(constant)] || ((counter | constant) & kRelativeBit)) {
        return false;
    }
    const std::array<int32_t, 3>& values = m_intValues[registerNumber(constant)];
    if (values[0] < 0 || values[0] > kLoopCountLimit || !openBlock('l')) {
        return false;
    }
    m_loops.push_back({values[1], values[2], values[0]});
    // fetch_add returns the old value, so the first loop of the process is rep1. Values (3, 1, 2)
    // give three passes with aL = 1 + rep1 * 2, that is 1, 3 and 5.
    const std::string loop = "rep" + std::to_string(g_loopCounter.fetch_add(1) + 1);
    m_body += "for (int " + loop + " = 0; " + loop + " < " + std::to_string(values[0]) + "; " + loop + "++)\n{\n" +
              "int aL = " + std::to_string(values[1]) + " + " + loop + " * " + std::to_string(values[2]) + ";\n";
    return true;
}

// Checks the operand count, builds the source texts and emits the statement for one instruction.
// consumed stays 0 unless a matrix product absorbed the instructions after it.
bool Translator::instruction(uint32_t token, const uint32_t* operands, int32_t count, const uint32_t* next,
                             const uint32_t* end, int32_t& consumed) {
    const uint32_t opcode = token & 0xFFFFu;
    const uint32_t control = (token >> 16) & 0xFFu;
    int32_t written[4] = {0, 1, 2, 3};
    // For opcodes that begin with a source this width means nothing, and their cases do not use
    // it.
    const int32_t width = count > 0 ? maskComponents(operands[0], written) : 0;
    // Operand counts: destination plus sources.
    auto needs = [count](int32_t operandCount) { return count >= operandCount; };
    std::string a;
    std::string b;
    std::string c;
    switch (opcode) {
        case kMov: {
            if (!needs(2)) {
                return false;
            }
            const uint32_t swizzle = (operands[1] >> 16) & 0xFFu;
            // The colour output read as a source is the framebuffer, not
            // the value being written.
            bool readsItself = sameRegister(operands[0], operands[1]) && registerType(operands[1]) != kColorOut &&
                               (operands[1] & 0x0F000000u) == 0 &&
                               (operands[0] & 0x0F300000u) == 0 && width > 0;
            // Only the written positions have to map to themselves: r0.rg from r0 with swizzle
            // 0xE4 is dropped, r0.rg from r0.gr is a real swap and is kept.
            for (int32_t k = 0; k < width && readsItself; ++k) {
                readsItself = ((swizzle >> (2 * written[k])) & 3u) == static_cast<uint32_t>(written[k]);
            }
            if (readsItself) {
                return true;
            }
            return width > 0 && source(operands[1], written, width, a) && assign(operands[0], a, width);
        }
        case kRcp: case kRsq: case kExp: case kLog: case kFrc: case kAbs: case kNrm: case kDsx: case kDsy: {
            if (!needs(2) || width == 0) {
                return false;
            }
            // Each entry already holds its opening parenthesis. The reciprocal also works on
            // vectors, because GLSL divides a scalar by a vector component by component.
            const char* function = opcode == kRcp   ? "1.0/("
                                   : opcode == kRsq ? "inversesqrt("
                                   : opcode == kExp ? "exp2("
                                   : opcode == kLog ? "log2("
                                   : opcode == kFrc ? "fract("
                                   : opcode == kAbs ? "abs("
                                   : opcode == kNrm ? "normalize("
                                   : opcode == kDsx ? "dFdx("
                                                    : "dFdy(";
            // The length depends on all three components, so the source is read from its first
            // position and not through the mask, and exactly three components must be written to
            // match the vec3 result.
            if (opcode == kNrm) {
                if (width != 3 || !source(operands[1], kFirstComponents, 3, a)) {
                    return false;
                }
            } else if (!source(operands[1], written, width, a)) {
                return false;
            }
            m_usesDerivatives = m_usesDerivatives || opcode == kDsx || opcode == kDsy;
            return assign(operands[0], function + a + ")", width);
        }
        case kAdd: case kSub: case kMul: case kMin: case kMax: case kPow: {
            // Sources are read at the written positions, so both texts have the same number of
            // components as the target and the operation stays component-wise.
            if (!needs(3) || width == 0 || !source(operands[1], written, width, a) ||
                !source(operands[2], written, width, b)) {
                return false;
            }
            std::string expression = opcode == kAdd   ? a + " + " + b
                                     : opcode == kSub ? a + " - " + b
                                     : opcode == kMul ? b + " * " + a
                                     : (opcode == kMin ? "min(" : opcode == kMax ? "max(" : "pow(") + a + ", " + b + ")";
            return assign(operands[0], expression, width);
        }
        case kCrs:
            if (!needs(3) || width != 3 || !source(operands[1], kFirstComponents, 3, a) ||
                !source(operands[2], kFirstComponents, 3, b)) {
                return false;
            }
            return assign(operands[0], "cross(" + a + ", " + b + ")", 3);
        // The first lrp source is the weight, while mix takes it last: mix(c, b, a) equals c * (1
        // - a) + b * a.
        case kMad: case kLrp:
            if (!needs(4) || width == 0 || !source(operands[1], written, width, a) ||
                !source(operands[2], written, width, b) || !source(operands[3], written, width, c)) {
                return false;
            }
            return assign(operands[0], opcode == kMad ? a + " * " + b + " + " + c : "mix(" + c + ", " + b + ", " + a + ")",
                          width);
        case kDp3: case kDp4: {
            if (!needs(3) || width == 0) {
                return false;
            }
            // Tried first, since a run of dot products over consecutive constants can become one
            // vector assignment. A plain false falls through to the single dot product below.
            if (dotMatrixForm(token, operands, next, end, consumed)) {
                return true;
            }
            // A negative count means the run was recognised but could not be written out, so the
            // instruction fails instead of being tried in another form.
            if (consumed < 0) {
                return false;
            }
            const int32_t columns = opcode == kDp3 ? 3 : 4;
            if (!source(operands[1], kFirstComponents, columns, a) || !source(operands[2], kFirstComponents, columns, b)) {
                return false;
            }
            // A dot product is one scalar; vecN(product) repeats it in every written component.
            const std::string product = "dot(" + a + ", " + b + ")";
            return assign(operands[0], width == 1 ? product : vectorType(width) + "(" + product + ")", width);
        }
        // The dot product takes two components of each factor and the addend is one scalar,
        // whatever the mask. The sum is then repeated over the written components.
        case kDp2add: {
            if (!needs(4) || width == 0 || !source(operands[1], kFirstComponents, 2, a) ||
                !source(operands[2], kFirstComponents, 2, b) || !source(operands[3], kFirstComponents, 1, c)) {
                return false;
            }
            const std::string sum = "dot(" + a + ", " + b + ") + " + c;
            return assign(operands[0], width == 1 ? sum : vectorType(width) + "(" + sum + ")", width);
        }
        case kM4x4: case kM4x3: case kM3x4: case kM3x3: case kM3x2: {
            static const int32_t columns[] = {4, 4, 3, 3, 3};
            static const int32_t rows[] = {4, 3, 4, 3, 2};
            // The matrix opcodes are consecutive, so the difference indexes both tables: 21 gives
            // form 1, four columns and three rows.
            const uint32_t form = opcode - kM4x4;
            return needs(3) && dotProducts(operands[0], operands[1], operands[2], columns[form], rows[form]);
        }
        case kSincos: {
            // The cosine goes to the first component and the sine to the second; a mask containing
            // neither has nothing to receive.
            if (!needs(2) || (operands[0] & 0x00030000u) == 0) {
                return false;
            }
            std::string target;
            // The register without its mask: one line per component.
            if (!destination((operands[0] & ~0x000F0000u) | 0x000F0000u, target) ||
                !source(operands[1], kFirstComponents, 1, a)) {
                return false;
            }
            std::string open;
            std::string close;
            // The modifiers are built for one component, because each result is assigned by a
            // scalar statement of its own.
            resultModifiers(operands[0], 1, open, close);
            if (operands[0] & 0x00010000u) {
                m_body += target + ".r = " + open + "cos(" + a + ")" + close + ";\n";
            }
            if (operands[0] & 0x00020000u) {
                m_body += target + ".g = " + open + "sin(" + a + ")" + close + ";\n";
            }
            return true;
        }
        case kTexkill: {
            const int32_t type = count >= 1 ? registerType(operands[0]) : -1;
            if ((type != kTemporary && type != kTexture) || !name(operands[0], true, a)) {
                return false;
            }
            // Must come before the width is read: a coordinate without a declaration gets its
            // width of 2 here, and a vector of any other size would not match it in lessThan.
            declareSource(operands[0]);
            const int32_t components = type == kTexture ? m_textureWidths[registerNumber(operands[0])] : 4;
            m_body += "if (any(lessThan(" + a + ", " + vectorType(components) + "(0.0)))) discard;\n";
            return true;
        }
        case kTexld:
            return needs(3) && textureLoad(token, operands);
        case kSetp:
            return needs(3) && setPredicate(control, operands);
        case kBreakp:
            // A break is accepted only inside a loop, because GLSL has no meaning for it
            // elsewhere.
            if (!needs(1) || !inLoop() || !predicateSource(operands[0], a)) {
                return false;
            }
            m_body += "if (" + a + ") break;\n";
            return true;
        case kLoop:
            return needs(2) && countedLoop(operands);
        case kCmp:
            return needs(4) && width > 0 && conditionalSelect(operands);
        case kRep: {
            // The pass count is an integer scalar constant, so its text is just the name, such as
            // i0.
            if (!needs(1) || registerType(operands[0]) != kIntConstant || !source(operands[0], kFirstComponents, 1, a) ||
                !openBlock('r')) {
                return false;
            }
            const std::string loop = "rep" + std::to_string(g_loopCounter.fetch_add(1) + 1);
            m_body += "for (int " + loop + " = 0; " + loop + " < " + a + "; " + loop + "++)\n{\n";
            return true;
        }
        case kIf: {
            // On a boolean constant, or on one component of the predicate.
            const int32_t type = needs(1) ? registerType(operands[0]) : -1;
            const bool condition = type == kBoolConstant ? source(operands[0], kFirstComponents, 1, a)
                                   : type == kPredicate  ? predicateSource(operands[0], a)
                                                         : false;
            if (!condition || !openBlock('i')) {
                return false;
            }
            m_body += "if (" + a + ")\n{\n";
            return true;
        }
        case kIfc: case kBreakc: {
            const char* comparison = comparisonText(control);
            // Both operands are reduced to one component, since an if condition must be a single
            // bool. With control 4 a conditional break reads "if (a < b) break;" with the operand
            // texts in place of a and b.
            if (!needs(2) || !comparison || !source(operands[0], kFirstComponents, 1, a) ||
                !source(operands[1], kFirstComponents, 1, b)) {
                return false;
            }
            if (opcode == kBreakc) {
                if (!inLoop()) {
                    return false;
                }
                m_body += "if (" + a + comparison + b + ") break;\n";
                return true;
            }
            if (!openBlock('i')) {
                return false;
            }
            m_body += "if (" + a + comparison + b + ")\n{\n";
            return true;
        }
        case kElse:
            if (m_blocks.empty() || m_blocks.back() != 'i') {
                return false;
            }
            // The marker changes in place because the nesting depth does not: a second else then
            // finds 'e' and is refused, while endif accepts both markers.
            m_blocks.back() = 'e';
            m_body += "} else {\n";
            return true;
        case kEndif: case kEndrep: case kEndloop: {
            // With no open block the marker is 0, which none of the closing opcodes matches.
            const char closes = m_blocks.empty() ? 0 : m_blocks.back();
            const bool matches = opcode == kEndrep ? closes == 'r' : opcode == kEndloop ? closes == 'l'
                                                                                      : closes == 'i' || closes == 'e';
            if (!matches) {
                return false;
            }
            m_loopDepth -= isLoop(closes);
            // Dropping the range brings the enclosing loop's range back to the top, in step with
            // its aL becoming visible again in the text.
            if (closes == 'l') {
                m_loops.pop_back();
            }
            m_blocks.pop_back();
            m_body += "}\n";
            return true;
        }
        case kBreak:
            if (!inLoop()) {
                return false;
            }
            m_body += "break;\n";
            return true;
        case kDcl:
            return needs(2) && declare(operands);
        case kDef: case kDefb: case kDefi:
            return defineConstant(opcode, operands, count);
        case kCall: case kCallnz: case kRet: case kLabel: case kTexldd:
            // Subroutines have no form here (GLSL ES functions cannot be
            // declared after the code that calls them in one pass), and
            // loads with explicit gradients need the texture LOD extension,
            // which OpenGL ES 2 contexts need not offer (a bias worked out
            // from derivatives is no equivalent: it fails where the
            // coordinate is constant and is clamped). The program is refused
            // rather than run differently.
            return false;
        // An opcode without a case adds no text, and the pass goes on after its operands.
        default:
            return true;
    }
}

// Writes a matrix product as one vector of dot products, row n using constant base + n. Since all
// rows are in a single expression, the vector may be the destination register itself: every dot
// product is evaluated before the assignment.
bool Translator::dotProducts(uint32_t destinationToken, uint32_t vectorToken, uint32_t constantToken, int32_t columns,
                             int32_t rows) {
    int32_t written[4];
    // The mask must name as many components as there are rows, or the vector would not fit the
    // target, and the last row must still have a valid register number.
    if (maskComponents(destinationToken, written) != rows || registerType(constantToken) != kConstant ||
        registerNumber(constantToken) + rows > kRegisterLimit || (constantToken & 0x2000u)) {
        return false;
    }
    std::string vector;
    if (!source(vectorToken, kFirstComponents, columns, vector)) {
        return false;
    }
    std::string expression = vectorType(rows) + "(";
    for (int32_t row = 0; row < rows; ++row) {
        // Each row is a constant of its own, with the identity swizzle.
        const uint32_t rowToken = (constantToken & ~0x0FFF07FFu) | 0x00E40000u |
                                  static_cast<uint32_t>(registerNumber(constantToken) + row);
        std::string constant;
        if (!source(rowToken, kFirstComponents, columns, constant)) {
            return false;
        }
        // Three columns, two rows and base c8 give vec2(dot(v, c8.rgb), dot(v, c9.rgb)), with the
        // vector's text for v.
        expression += (row ? ", dot(" : "dot(") + vector + ", " + constant + ")";
    }
    return assign(destinationToken, expression + ")", rows);
}

// Recognises a run of equal dot products that write r, g, b and perhaps a of one register from
// consecutive constants, and replaces it by one assignment. It returns false with consumed at 0
// when there is no such run.
bool Translator::dotMatrixForm(uint32_t token, const uint32_t* operands, const uint32_t* next, const uint32_t* end,
                               int32_t& consumed) {
    const uint32_t destinationToken = operands[0];
    // If the destination were also the vector, the separate instructions would read components
    // changed by the earlier ones, which a single expression does not do. Relative operands are
    // excluded because the following tokens are compared raw, with their address tokens still in
    // place.
    if (!next || ((destinationToken >> 16) & 0xFu) != 1u || registerType(operands[2]) != kConstant ||
        sameRegister(destinationToken, operands[1]) || ((operands[1] | operands[2]) & kRelativeBit)) {
        return false;
    }
    const int32_t length = static_cast<int32_t>((token >> 24) & 0xFu);
    int32_t following = 0;
    const uint32_t* at = next;
    // At most three followers, as a register has four components. The bound makes sure a whole
    // instruction is left before its operands are compared.
    while (following < 3 && end - at >= 1 + length) {
        const uint32_t row = static_cast<uint32_t>(following + 1);
        const uint32_t* candidate = at + 1;
        // Opcode, length, vector, swizzles and modifiers must agree exactly; only the mask bit and
        // the constant's number may move, both by one per row.
        const bool sameForm = at[0] == token && (candidate[0] & ~0x000F0000u) == (destinationToken & ~0x000F0000u) &&
                              ((candidate[0] >> 16) & 0xFu) == (1u << row) && candidate[1] == operands[1] &&
                              (candidate[2] & ~0x7FFu) == (operands[2] & ~0x7FFu) &&
                              registerNumber(candidate[2]) == registerNumber(operands[2]) + static_cast<int32_t>(row);
        if (!sameForm) {
            break;
        }
        ++following;
        at += 1 + length;
    }
    const int32_t columns = (token & 0xFFFFu) == kDp3 ? 3 : 4;
    // A three-column product needs at least three rows and a four-column product four; shorter
    // runs stay single dot products.
    if (following < columns - 1) {
        return false;
    }
    // Two followers give (1 << 3) - 1 = 7, the mask of the first three components.
    const uint32_t mask = (1u << (following + 1)) - 1u;
    if (!dotProducts((destinationToken & ~0x000F0000u) | (mask << 16), operands[1], operands[2], columns,
                     following + 1)) {
        consumed = -1;
        return false;
    }
    // With three operands and two followers this is 2 * 4 = 8 tokens, which run skips in addition
    // to the first instruction.
    consumed = following * (1 + length);
    return true;
}

// Chooses per component between the second and third source by the sign of the first; zero counts
// as not negative and takes the second.
bool Translator::conditionalSelect(const uint32_t* operands) {
    int32_t written[4];
    const int32_t width = maskComponents(operands[0], written);
    const uint32_t swizzle = (operands[1] >> 16) & 0xFFu;
    std::string a;
    std::string b;
    std::string c;
    // These four swizzles repeat one component, so a single scalar condition decides for the whole
    // vector. The ?: operator of GLSL needs such a scalar bool.
    if (swizzle == 0x00u || swizzle == 0x55u || swizzle == 0xAAu || swizzle == 0xFFu) {
        if (!source(operands[1], written, 1, a) || !source(operands[2], written, width, b) ||
            !source(operands[3], written, width, c)) {
            return false;
        }
        return assign(operands[0], "(" + a + " >= 0.0) ? " + b + " : " + c, width);
    }
    static const char* const names[] = {"a", "b", "c", "d"};
    std::string open;
    std::string close;
    resultModifiers(operands[0], 1, open, close);
    // With different conditions per component each result goes into a float of its own, and the
    // target is written once at the end. The target may therefore also be one of the sources. The
    // braces keep the four names local to this instruction.
    std::string lines = "{ float a, b, c, d;\n";
    for (int32_t k = 0; k < width; ++k) {
        // source appends, so texts from the previous component have to be removed.
        a.clear();
        b.clear();
        c.clear();
        if (!source(operands[1], written + k, 1, a) || !source(operands[2], written + k, 1, b) ||
            !source(operands[3], written + k, 1, c)) {
            return false;
        }
        lines += std::string(names[k]) + " = " + open + "(" + a + " >= 0.0) ? " + b + " : " + c + close + ";\n";
    }
    std::string target;
    if (!destination(operands[0], target)) {
        return false;
    }
    lines += target + " = ";
    if (width == 1) {
        lines += "a";
    } else {
        lines += vectorType(width) + "(";
        for (int32_t k = 0; k < width; ++k) {
            lines += (k ? ", " : "") + std::string(names[k]);
        }
        lines += ")";
    }
    m_body += lines + "; }\n";
    return true;
}

// Texture loads by the sampler's declared type. GLSL ES has no 1D textures:
// a 1D sampler is a 2D one read along its middle row (the host binds a
// one-row texture). Projected loads divide by the fourth component;
// cube loads divide the direction themselves, since textureCube has no
// projected form.
bool Translator::textureLoad(uint32_t token, const uint32_t* operands) {
    const uint32_t control = (token >> 16) & 0xFFu;
    const uint32_t coordinate = operands[1];
    const uint32_t sampler = operands[2];
    const int32_t samplerNumber = registerNumber(sampler);
    // Control 0 is a plain load, 1 a projected and 2 a biased one. The sampler number is checked
    // here because it indexes the type array just below.
    if (control > 2 || registerType(sampler) != kSampler || samplerNumber >= kSamplerLimit ||
        ((coordinate | sampler) & kRelativeBit)) {
        return false;
    }
    const uint8_t type = m_samplerTypes[samplerNumber];
    const bool projected = control == 1;
    const bool biased = control == 2;
    if (type < kSampler1D || type > kSampler3D) {
        return false;
    }
    std::string place;
    if (!name(coordinate, true, place)) {
        return false;
    }
    declareSource(coordinate);
    if (registerType(coordinate) != kTexture) {
        place = "(" + place + ")";
    }
    const std::string unit = "s" + std::to_string(samplerNumber);
    std::string call;
    switch (type) {
        case kSampler1D:
            call = "texture2D(" + unit + ", vec2(" + place + ".x" +
                   (projected ? " / " + place + ".w" : "") + ", 0.5)";
            break;
        case kSampler2D:
            call = "texture2D" + std::string(projected ? "Proj(" : "(") + unit + ", " + place +
                   (projected ? ".xyzw" : ".xy");
            break;
        case kSamplerCube:
            call = "textureCube(" + unit + ", " + place + ".xyz" +
                   (projected ? " / " + place + ".w" : "");
            break;
        default:
            m_usesTexture3D = true;
            call = "texture3D" + std::string(projected ? "Proj(" : "(") + unit + ", " + place +
                   (projected ? ".xyzw" : ".xyz");
            break;
    }
    // GLSL takes the bias as an optional last argument, here the coordinate's fourth component:
    // texture2D(s0, _TexCoord0.xy, _TexCoord0.w).
    if (biased) {
        call += ", " + place + ".w";
    }
    call += ")";
    int32_t written[4];
    const int32_t width = maskComponents(operands[0], written);
    if (width == 0) {
        return false;
    }
    // The lookup returns four components; selecting the written ones gives both sides of the
    // assignment the same size.
    if (width < 4) {
        call += '.';
        for (int32_t k = 0; k < width; ++k) {
            call += kLetters[written[k]];
        }
    }
    return assign(operands[0], call, width);
}

// Handles samplers, colour inputs and texture coordinates; other registers are refused. A second
// declaration of the same register is refused as well, since it would repeat a name in the text.
bool Translator::declare(const uint32_t* operands) {
    const uint32_t target = operands[1];
    const int32_t number = registerNumber(target);
    switch (registerType(target)) {
        case kSampler: {
            // Shadow samplers (5, 6) are refused: GLSL ES 1.00 has them only
            // through an extension this GL does not offer, and their
            // comparison belongs to the sampler state.
            const uint32_t type = (operands[0] >> 27) & 0xFu;
            if (number >= kSamplerLimit || m_samplerTypes[number] || type < kSampler1D || type > kSampler3D) {
                return false;
            }
            m_samplerTypes[number] = static_cast<uint8_t>(type);
            // sampler3D has no default precision.
            static const char* const kinds[] = {"sampler2D", "sampler2D", "samplerCube", "highp sampler3D"};
            // Declaring a sampler3D already needs the extension, even if no load ever uses it.
            m_usesTexture3D = m_usesTexture3D || type == kSampler3D;
            m_declarations += std::string("uniform ") + kinds[type - 1] + " s" + std::to_string(number) + ";\n";
            return true;
        }
        case kInput:
        case kTexture: {
            int32_t written[4];
            const int32_t width = maskComponents(target, written);
            const bool input = registerType(target) == kInput;
            std::bitset<kRegisterLimit>& declared = input ? m_inputs : m_textureCoordinates;
            // A coordinate that was read earlier already has its default vec2 declaration and
            // counts as declared, so its declaration must precede the first read. Widths run from
            // 2 to 4; mask bits 16 to 18 give a vec3.
            if (width < 2 || declared[number]) {
                return false;
            }
            declared.set(number);
            if (!input) {
                m_textureWidths[number] = static_cast<uint8_t>(width);
            }
            m_declarations += "varying highp vec" + std::to_string(width) + (input ? " _Color" : " _TexCoord") +
                              std::to_string(number) + ";\n";
            return true;
        }
        default:
            return false;
    }
}

bool Translator::defineConstant(uint32_t opcode, const uint32_t* operands, int32_t count) {
    // A boolean definition is the register and one value; the other two kinds are the register and
    // four values.
    if (count < (opcode == kDefb ? 2 : 5)) {
        return false;
    }
    const int32_t number = registerNumber(operands[0]);
    const std::string digits = std::to_string(number);
    const int32_t type = registerType(operands[0]);
    if (opcode == kDefb) {
        if (type != kBoolConstant || m_bools[number]) {
            return false;
        }
        m_bools.set(number);
        m_declarations += "bool b" + digits + " = " + (operands[1] ? "true" : "false") + ";\n";
        return true;
    }
    if (opcode == kDefi) {
        if (type != kIntConstant || m_ints[number]) {
            return false;
        }
        m_ints.set(number);
        // The first three values are kept for counted loops. The declaration below carries just
        // the first, because the register is read as a scalar elsewhere.
        for (int32_t k = 0; k < 3; ++k) {
            m_intValues[number][k] = static_cast<int32_t>(operands[1 + k]);
        }
        m_declarations += "int i" + digits + " = " + std::to_string(static_cast<int32_t>(operands[1])) + ";\n";
        return true;
    }
    // A constant already read as a uniform cannot be defined after the fact.
    if (type != kConstant || m_constants[number]) {
        return false;
    }
    std::string values;
    for (int32_t k = 0; k < 4; ++k) {
        float value;
        // The token holds the bits of a float, not a number to convert: 0x3F800000 becomes 1.0.
        // Copying the bytes avoids reading an integer through a float pointer.
        std::memcpy(&value, &operands[1 + k], sizeof value);
        const std::string text = defNumberText(value, m_services);
        // Empty text means the value has no usable literal, and the definition fails with it.
        if (text.empty()) {
            return false;
        }
        values += (k ? ", " : "") + text;
    }
    // From here on declareSource finds the constant known and does not add a uniform of the same
    // name.
    m_constants.set(number);
    m_declarations += "const highp vec4 c" + digits + " = vec4 (" + values + ");\n";
    return true;
}

}  // namespace

// Gives a finite number as a GLSL float literal, or an empty string if that is impossible. The
// player's own formatting is preferred when services are supplied.
std::string defNumberText(double value, const GpuPlayerServices* services) {
    // Infinities and NaN have no literal form in GLSL ES.
    if (!std::isfinite(value)) {
        return {};
    }
    std::string text;
    char16_t units[64];
    const int32_t length = services ? services->formatNumberText(value, units, 64) : 0;
    // A length outside 1 to 64 cannot describe text in the buffer, so it leads to the C library
    // form instead.
    if (length > 0 && length <= 64) {
        for (int32_t k = 0; k < length; ++k) {
            const char16_t unit = units[k];
            // Only characters that can occur in a decimal literal are let through; words or a
            // digit separator from the formatter would otherwise end up in the program text.
            if (!((unit >= u'0' && unit <= u'9') || unit == u'.' || unit == u'e' || unit == u'E' || unit == u'+' ||
                  unit == u'-')) {
                return {};
            }
            text += static_cast<char>(unit);
        }
    } else {
        char buffer[40];
        // Fifteen significant digits are more than a float carries: the float nearest 0.1 prints
        // as 0.100000001490116. The longest result is far below 40 characters.
        std::snprintf(buffer, sizeof buffer, "%.15g", value);
        text = buffer;
    }
    // Without a point or an exponent the text would be an integer literal, so 3 becomes 3.0, while
    // 1e+20 is left alone.
    if (text.find_first_of(".eE") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string translateBytecode(const ShaderBytecode& bytecode, const GpuPlayerServices* services) {
    // A fresh translator for each call, so no register, block or flag carries over from one
    // program to the next.
    return Translator(services).run(bytecode);
}

}  // namespace shaders
