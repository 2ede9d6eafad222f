// The fixture of the loader's tests: a core with the player's API versions,
// a test toplevel that catches VerifyError, a domain, and blocks made with
// the test builder, kept alive for the whole test (pools refer to their
// bytes in place).
#pragma once

#include "tests/support/abc/AbcBuilder.h"
#include "tests/vm/abc/BuiltinBlock.h"
#include "tests/support/vmcore/AvmCoreTest.h"
#include "tests/support/vmcore/TestToplevel.h"

#include "vm/abc/AbcLoader.h"
#include "vm/abc/ScriptBuffer.h"
#include "vm/compiled/NativeInitializer.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/Domain.h"
#include "vm/objects/DomainMgr.h"
#include "vm/objects/PoolObject.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

class AbcLoadTest : public AvmCoreTest {
protected:
    void SetUp() override
    {
        AvmCoreTest::SetUp();
        core->configurePlayerApiVersions();
        toplevel = std::make_unique<TestToplevel>(core);
        domain = Domain::create(core, nullptr);
        m_domainRoot = std::make_unique<Krgc::GCRoot>(gc, &domain, sizeof domain);
    }
    void TearDown() override
    {
        m_domainRoot.reset();
        toplevel.reset();
        AvmCoreTest::TearDown();
    }

    // Kept bytes of a block.
    const std::vector<uint8_t>& keep(std::vector<uint8_t> bytes) { return m_blocks.emplace_back(std::move(bytes)); }

    // Loads bytes as a block of the executable: with a native initializer
    // (natives null: one without tables), through the test toplevel.
    PoolObject* load(std::vector<uint8_t> bytes, const NativeInitializer* natives = nullptr,
                     uint32_t apiMask = kAppApiMask)
    {
        const auto& kept = keep(std::move(bytes));
        NativeInitializer plain;
        plain.core = core;
        plain.abcData = kept.data();
        plain.abcLength = static_cast<uint32_t>(kept.size());
        ScriptBuffer* code = ScriptBuffer::create(gc, kept.data(), static_cast<uint32_t>(kept.size()));
        return AbcLoader::loadAbcBlock(core, code, toplevel->toplevel(), domain, natives ? natives : &plain, apiMask);
    }
    // The native initializer of the test builtin block (BuiltinBlock.h): its
    // native-class records. The first block a core loads is its builtin
    // block.
    const NativeInitializer* builtinNatives()
    {
        m_builtinClassEntries = builtinClassEntries();
        m_builtinClasses.clear();
        for (const NativeClassEntry& entry : m_builtinClassEntries)
            m_builtinClasses.push_back(&entry);
        m_builtinNatives.core = core;
        m_builtinNatives.classes = m_builtinClasses.data();
        m_builtinNatives.classCount = static_cast<uint32_t>(m_builtinClasses.size());
        return &m_builtinNatives;
    }
    // Loads bytes as content (no native initializer).
    PoolObject* loadContent(std::vector<uint8_t> bytes)
    {
        const auto& kept = keep(std::move(bytes));
        ScriptBuffer* code = ScriptBuffer::create(gc, kept.data(), static_cast<uint32_t>(kept.size()));
        return AbcLoader::loadAbcBlock(core, code, toplevel->toplevel(), domain, nullptr, kAppApiMask);
    }
    // The error a load raises.
    std::optional<StandInRaisedError> loadError(std::vector<uint8_t> bytes, const NativeInitializer* natives = nullptr)
    {
        return toplevel->catchError([&] { load(std::move(bytes), natives); });
    }
    std::optional<StandInRaisedError> contentError(std::vector<uint8_t> bytes)
    {
        return toplevel->catchError([&] { loadContent(std::move(bytes)); });
    }

    std::string text(String* string)
    {
        std::string out;
        for (int32_t i = 0; string && i < string->length(); ++i)
            out.push_back(static_cast<char>(string->charCodeAt(i)));
        return out;
    }

    // The mask the player gives content of its newest version.
    static constexpr uint32_t kAppApiMask = uint32_t{1} << 13;

    std::unique_ptr<TestToplevel> toplevel;
    Domain* domain = nullptr;

private:
    std::deque<std::vector<uint8_t>> m_blocks;
    std::unique_ptr<Krgc::GCRoot> m_domainRoot;
    std::vector<NativeClassEntry> m_builtinClassEntries;
    std::vector<const NativeClassEntry*> m_builtinClasses;
    NativeInitializer m_builtinNatives;
};

// The full message of an error with its arguments.
inline std::string verifyMessage(int32_t id, const std::string& text)
{
    return "Error #" + std::to_string(id) + ": " + text;
}

}  // namespace tolvane
