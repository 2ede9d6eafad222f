#include "player/classic/model/SParser.h"

#include <algorithm>
#include <cstring>

SParser::~SParser()
{
    detach();
}

void SParser::detach()
{
    if (m_script)
        m_script->release();
    m_script = nullptr;
}

void SParser::attachData(uint8_t* data, int32_t start, int32_t length)
{
    Krgc::GC* owner = m_script ? m_script->owner : nullptr;
    SharedDataRef* block = SharedDataRef::create(data, length, owner);
    detach();
    m_script = block;
    m_pos = start;
    m_tagEnd = length < 0 ? kOpenTagEnd : length;
}

void SParser::shareData(const SParser& other, int32_t start, int32_t end)
{
    shareBlock(other.m_script, start, end);
}

void SParser::shareBlock(SharedDataRef* block, int32_t start, int32_t end)
{
    if (block != m_script) {
        if (block)
            block->addRef();
        detach();
        m_script = block;
    }
    m_pos = start;
    m_tagEnd = end < 0 ? kOpenTagEnd : end;
    if (!m_script)
        m_tagEnd = 0;
    else if (!m_script->isUnbounded() && m_script->length < m_tagEnd)
        m_tagEnd = m_script->length;
}

bool SParser::isInsideBlock(int64_t position) const
{
    if (position < 0)
        return false;
    if (!m_script)
        return position == 0;
    return m_script->length == -1 || position <= m_script->length;
}

int32_t SParser::bytesLeftInTag() const
{
    if (!m_script || !m_script->data || m_pos < 0)
        return 0;
    int64_t end = m_tagEnd;
    if (!m_script->isUnbounded())
        end = std::min<int64_t>(end, m_script->length);
    return end > m_pos ? static_cast<int32_t>(end - m_pos) : 0;
}

uint16_t SParser::getWord()
{
    const uint8_t* p = m_script->data + m_pos;
    m_pos += 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t SParser::getDWord()
{
    const uint8_t* p = m_script->data + m_pos;
    m_pos += 4;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

int32_t SParser::getTag(int32_t limit)
{
    if (!isInsideBlock(m_pos) || !m_script || !m_script->data) {
        m_outOfRange = 1;
        return kTagInvalid;
    }
    m_tagPos = m_pos;
    int64_t available = limit;
    if (!m_script->isUnbounded())
        available = std::min<int64_t>(available, m_script->length);
    if (available - m_pos < 2)
        return kTagIncomplete;
    const uint16_t word = getWord();
    m_tagCode = word;
    int64_t length = word & 0x3F;
    if (length == 0x3F) {
        if (available - m_pos <= 3) {
            m_pos = m_tagPos;
            return kTagIncomplete;
        }
        const uint32_t longLength = getDWord();
        if (longLength & 0x80000000u)
            return kTagInvalid;
        length = longLength;
    }
    const int64_t end = int64_t {m_pos} + length;
    if (end > available) {
        m_pos = m_tagPos;
        return kTagIncomplete;
    }
    m_tagEnd = static_cast<int32_t>(end);
    m_tagCode = static_cast<uint16_t>(word >> 6);
    return m_tagCode;
}

int32_t SParser::readBytes(void* destination, int32_t count)
{
    if (m_pos < 0 || !m_script || (!m_script->isUnbounded() && m_tagEnd > m_script->length)) {
        m_outOfRange = 1;
        return 0;
    }
    const int64_t limited = std::min<int64_t>(count, int64_t {m_tagEnd} - m_pos);
    if (limited < 1)
        return 0;
    std::memcpy(destination, m_script->data + m_pos, static_cast<size_t>(limited));
    m_pos += static_cast<int32_t>(limited);
    return static_cast<int32_t>(limited);
}
