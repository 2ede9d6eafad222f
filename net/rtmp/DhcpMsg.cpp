/*
 * Builds, edits, reads and writes datagrams around a doubly linked option list that the message
 * owns. The request constructor fills the list through addOption, and so does parse, which creates
 * an option, lets it consume its bytes from a shared cursor and then hands it over. serialize
 * walks the list twice, first to size the buffer and then to fill it. The tail, the count and the
 * table m_firstOfCode mirror the list, so addOption and clearOptions have to update them together
 * with it.
 */
#include "net/rtmp/DhcpMsg.h"

#include "vm/core/ElapsedClock.h"
#include "vm/core/IntegerMixing.h"

#include <cstring>

double rtmpwire::clockRandom()
{
    // The step through uint32_t makes the mixed value non-negative, and a double holds a 32-bit
    // integer exactly, so the cast back to uint32_t for xid loses nothing.
    return static_cast<double>(static_cast<uint32_t>(mixInt32(getElapsedMilliseconds())));
}

// ---- Options

DhcpOption::DhcpOption(uint8_t code, uint8_t length, const uint8_t* data)
    : code(code)
{
    if (length && data) {
        this->length = length;
        this->data = new uint8_t[length];
        memcpy(this->data, data, length);
    }
}

DhcpOption::~DhcpOption()
{
    delete[] data;
}

bool DhcpOption::parse(const uint8_t** position, uint32_t* remaining)
{
    if (*remaining < 1)
        return false;
    const uint8_t* p = *position;
    code = p[0];
    if (standsAlone()) {
        ++*position;
        --*remaining;
        return true;
    }
    // The order of the tests matters: once two bytes are known to be there, the subtraction cannot
    // wrap. The bytes 53, 1, 5 with 3 remaining pass, since 3 - 2 is not below 1, and the cursor
    // then moves by 3. On failure the cursor and the remaining count stay as they were.
    if (*remaining < 2 || p[1] == 0 || *remaining - 2 < p[1])
        return false;
    length = p[1];
    delete[] data;
    data = new uint8_t[length];
    memcpy(data, p + 2, length);
    *position += 2u + length;
    *remaining -= 2u + length;
    return true;
}

// ---- Messages

DhcpMsg::DhcpMsg() = default;

DhcpMsg::DhcpMsg(uint8_t op)
    : op(op)
    , xid(static_cast<uint32_t>(rtmpwire::clockRandom()))
{
    memcpy(cookie, kCookie, sizeof cookie);
    // The vendor class has 32 characters, so a fresh request serializes to 240 + 2 + 32 + 1 = 275
    // bytes.
    addOption(new DhcpOption(kOptionVendorClass, static_cast<uint8_t>(sizeof kVendorClass - 1),
                             reinterpret_cast<const uint8_t*>(kVendorClass)));
    addOption(new DhcpOption(kOptionEnd, 0, nullptr));
}

DhcpMsg::~DhcpMsg()
{
    clearOptions();
}

void DhcpMsg::addOption(DhcpOption* option)
{
    if (!option)
        return;
    ++m_optionCount;
    DhcpOption* after = nullptr;
    DhcpOption* before = nullptr;
    // With options 1, 60 and 255 in the list, adding 53 scans the table from 53 up, stops at 60
    // and links the new option between 1 and 60.
    if (option->code != 0) {
        // The options other than pads are in ascending order, so the first
        // of the lowest code at or above this one is the first the walk of
        // the list would meet.
        for (int code = option->code; code < 256; ++code) {
            if (DhcpOption* found = m_firstOfCode[code]) {
                if (code == option->code)
                    after = found;
                else
                    before = found;
                break;
            }
        }
    }
    // The table entry stays with the first option of a code, so options A, B and C of one code,
    // added in that order, are kept as A, C, B.
    if (after) {
        option->m_previous = after;
        option->next = after->next;
        if (after->next)
            after->next->m_previous = option;
        else
            m_tail = option;
        after->next = option;
    } else if (before) {
        option->m_previous = before->m_previous;
        option->next = before;
        if (before->m_previous)
            before->m_previous->next = option;
        else
            m_options = option;
        before->m_previous = option;
    } else {
        option->m_previous = m_tail;
        option->next = nullptr;
        if (m_tail)
            m_tail->next = option;
        else
            m_options = option;
        m_tail = option;
    }
    if (option->code != 0 && !m_firstOfCode[option->code])
        m_firstOfCode[option->code] = option;
}

DhcpOption* DhcpMsg::findOption(uint8_t code, DhcpOption* from)
{
    for (DhcpOption* option = from ? from : m_options; option; option = option->next) {
        if (option->code == code)
            return option;
    }
    return nullptr;
}

void DhcpMsg::clearOptions()
{
    while (DhcpOption* option = m_options) {
        m_options = option->next;
        delete option;
    }
    m_tail = nullptr;
    // The table still points at the options just deleted, so it has to be emptied before addOption
    // reads it again.
    memset(m_firstOfCode, 0, sizeof m_firstOfCode);
    m_optionCount = 0;
}

bool DhcpMsg::parse(const uint8_t* bytes, uint32_t length)
{
    // The old options go even if the input is then refused. The fixed fields are overwritten once
    // the length passes, so a wrong cookie leaves them holding the new values.
    clearOptions();
    if (!bytes || length < kFixedBytes)
        return false;
    const uint8_t* p = bytes;
    auto take = [&p](uint8_t* field, size_t size) {
        memcpy(field, p, size);
        p += size;
    };
    op = p[0];
    htype = p[1];
    hlen = p[2];
    hops = p[3];
    xid = uint32_t{p[4]} | uint32_t{p[5]} << 8 | uint32_t{p[6]} << 16 | uint32_t{p[7]} << 24;
    p += 8;
    take(secs, sizeof secs);
    take(flags, sizeof flags);
    take(ciaddr, sizeof ciaddr);
    take(yiaddr, sizeof yiaddr);
    take(siaddr, sizeof siaddr);
    take(giaddr, sizeof giaddr);
    take(chaddr, sizeof chaddr);
    take(sname, sizeof sname);
    take(file, sizeof file);
    take(cookie, sizeof cookie);
    if (memcmp(cookie, kCookie, sizeof kCookie) != 0)
        return false;
    uint32_t remaining = length - kFixedBytes;
    while (remaining > 0) {
        auto* option = new DhcpOption;
        if (!option->parse(&p, &remaining)) {
            delete option;
            clearOptions();
            return false;
        }
        addOption(option);
    }
    return true;
}

uint8_t* DhcpMsg::serialize(uint32_t* lengthOut)
{
    // This sum has to match what the loop at the end writes, because the buffer gets exactly this
    // size.
    uint32_t length = kFixedBytes;
    for (DhcpOption* option = m_options; option; option = option->next)
        length += option->standsAlone() ? 1u : 2u + option->length;
    auto* bytes = new uint8_t[length];
    uint8_t* p = bytes;
    auto put = [&p](const uint8_t* field, size_t size) {
        memcpy(p, field, size);
        p += size;
    };
    *p++ = op;
    *p++ = htype;
    *p++ = hlen;
    *p++ = hops;
    for (int shift = 0; shift < 32; shift += 8)
        *p++ = static_cast<uint8_t>(xid >> shift);
    put(secs, sizeof secs);
    put(flags, sizeof flags);
    put(ciaddr, sizeof ciaddr);
    put(yiaddr, sizeof yiaddr);
    put(siaddr, sizeof siaddr);
    put(giaddr, sizeof giaddr);
    put(chaddr, sizeof chaddr);
    put(sname, sizeof sname);
    put(file, sizeof file);
    put(cookie, sizeof cookie);
    for (DhcpOption* option = m_options; option; option = option->next) {
        *p++ = option->code;
        if (option->standsAlone())
            continue;
        *p++ = option->length;
        if (option->length)
            put(option->data, option->length);
    }
    if (lengthOut)
        *lengthOut = length;
    return bytes;
}
