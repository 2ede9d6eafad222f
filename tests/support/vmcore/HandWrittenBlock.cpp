/*
 * Ties the test's bytes, compiled functions and script-traits table into one descriptor.
 * Installing puts that descriptor into the application table, and the stub carries the same digest
 * to name it.
 */
#include "tests/support/vmcore/HandWrittenBlock.h"

#include "vm/abc/AbcLoader.h"
#include "vm/compiled/ApplicationDescriptors.h"

#include <cstring>
#include <utility>

namespace tolvane {

HandWrittenBlock::HandWrittenBlock(std::vector<uint8_t> abc, std::vector<AotMethodCode> code,
                                   uint32_t scriptCount, uint8_t digestSeed)
    : m_abc(std::move(abc)), m_code(std::move(code)), m_scriptTraits(scriptCount, nullptr)
{
    // The cast wraps past 255: seed 250 gives 250 to 255, then 0, 1 and so on.
    for (uint32_t i = 0; i < AotAbcInfo::kDigestBytes; ++i)
        m_info.digest[i] = static_cast<uint8_t>(digestSeed + i);
    // The descriptor borrows the vectors' buffers, so they must not be resized from here on.
    m_info.abcData = m_abc.data();
    m_info.abcLength = static_cast<uint32_t>(m_abc.size());
    m_info.methodCode = m_code.data();
    m_info.methodCount = static_cast<uint32_t>(m_code.size());
    m_info.scriptTraits = m_scriptTraits.data();
    m_info.abcEnvCell = &m_cell;
}

HandWrittenBlock::~HandWrittenBlock()
{
    if (m_installed)
        ApplicationDescriptors::install(nullptr, 0);
}

void HandWrittenBlock::install()
{
    ApplicationDescriptors::install(m_table, 1);
    m_installed = true;
}

std::vector<uint8_t> HandWrittenBlock::stub() const
{
    std::vector<uint8_t> bytes(AbcLoader::kStubBytes, 0);
    // The digest fills bytes 4 to 23; the first four stay zero.
    std::memcpy(bytes.data() + 4, m_info.digest, AotAbcInfo::kDigestBytes);
    return bytes;
}

}  // namespace tolvane
