/*
 * Checks the header of an ABC block and turns the block into a parsed pool. A block that comes
 * with a native initializer goes straight to AbcParser. Any other must be a stub, whose digest
 * selects a compiled block; that block passes through loadAbcBlock a second time with an
 * initializer built here, so the recursion is one level deep.
 */
#include "vm/abc/AbcLoader.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/ApplicationDescriptors.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Debugger.h"
#include "vm/core/VerboseFlags.h"
#include "vm/objects/VerifyErrorRaise.h"

#include <cstdio>

namespace tolvane {

PoolObject* AbcLoader::loadNativeAbc(AvmCore* core, const NativeInitializer& natives, Domain* domain)
{
    ScriptBuffer* code = ScriptBuffer::create(core->gc, natives.abcData, natives.abcLength);
    PoolObject* pool = loadAbcBlock(core, code, nullptr, domain, &natives, core->activeApiVersion);
    // The debugger is told after the parse, when the pool is complete.
    if (Debugger* debugger = core->debugger)
        debugger->processAbc(pool, code);
    return pool;
}

PoolObject* AbcLoader::loadAbcBlock(AvmCore* core, ScriptBuffer* code, Toplevel* toplevel, Domain* domain,
                                    const NativeInitializer* natives, uint32_t apiMask)
{
    const uint8_t* data = code->data();
    const uint32_t length = code->length();
    uint32_t version = 0;
    int32_t error = 0;
    // The error is noted and raised further down, so that the verbose line is printed first. The
    // length is tested before the version bytes are read.
    if (length < AbcParser::kHeaderBytes) {
        error = kCorruptABCError;
    } else {
        version = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
        if (version != kStubVersion && version != kVersion46_16)
            error = kInvalidMagicError;
    }
    // The major version prints signed, the minor unsigned.
    const auto major = static_cast<int32_t>(static_cast<int16_t>(version >> 16));
    // 0x002E0010 splits into major 0x2E = 46 and minor 0x10 = 16.
    const uint32_t minor = version & 0xFFFF;
    if (core->settings.verboseFlags & kVerboseParse) {
        char line[64];
        std::snprintf(line, sizeof line, "major=%d minor=%u\n", static_cast<int>(major), static_cast<unsigned>(minor));
        core->console.writeCString(line);
    }
    if (error == kInvalidMagicError)
        raiseVerifyError(core, toplevel, kInvalidMagicError, errorArgument(core, major), errorArgument(core, minor));
    if (error)
        raiseVerifyError(core, toplevel, error);

    if (natives) {
        AbcParser parser(core, code, toplevel, domain, natives);
        PoolObject* pool = parser.parse(apiMask);
        // The parser raises most errors itself, but reports some failed phases with null; they
        // become a corrupt-block error here.
        if (!pool)
            raiseVerifyError(core, toplevel, kCorruptABCError);
        return pool;
    }

    // Content: only a stub naming a compiled block.
    if (version != kStubVersion || length != kStubBytes)
        raiseVerifyError(core, toplevel, kCorruptABCError);
    // The exact length test above comes first, so the digest bytes are known to be present.
    const AotAbcInfo* info = ApplicationDescriptors::findByDigest(data + AbcParser::kHeaderBytes);
    if (!info)
        raiseVerifyError(core, toplevel, kCorruptABCError);
    ScriptBuffer* block = ScriptBuffer::create(core->gc, info->abcData, info->abcLength);
    // Passing this initializer sends the nested call into the natives branch above, where a stub
    // version word needs no digest.
    NativeInitializer compiled;
    compiled.core = core;
    compiled.abcData = info->abcData;
    compiled.abcLength = info->abcLength;
    compiled.compiledInfo = info;
    compiled.compiledMethods = info->methodCode;
    compiled.compiledMethodCount = info->methodCount;
    PoolObject* pool = loadAbcBlock(core, block, toplevel, domain, &compiled, apiMask);
    core->attachCompiledDebugInfo(pool);
    return pool;
}

}  // namespace tolvane
