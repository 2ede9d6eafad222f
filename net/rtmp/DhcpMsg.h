// BOOTP/DHCP messages (RFC 2131, options as in RFC 2132) for proxy
// auto-discovery: a request built here, written into a datagram, and a
// reply read back from one.
//
// The fixed part is 240 bytes: op, htype, hlen, hops, xid (kept as a value,
// written least significant byte first), secs, flags, the four addresses,
// chaddr, sname, file and the magic cookie 99 130 83 99. Options follow:
// codes 0 (pad) and 255 (end) stand alone, every other code has a length
// byte and that many data bytes. The message keeps its options in
// ascending code order (pads at the end) and owns them.
#pragma once

#include <cstdint>

namespace rtmpwire {
// A pseudo-random number made from the millisecond clock; its integer part
// is a 32-bit value.
double clockRandom();
}  // namespace rtmpwire

class DhcpOption {
public:
    // An empty option: code 255, no data.
    DhcpOption() = default;
    // Copies length bytes of data when both are given; otherwise the option
    // has no data and length 0.
    DhcpOption(uint8_t code, uint8_t length, const uint8_t* data);
    virtual ~DhcpOption();
    DhcpOption(const DhcpOption&) = delete;
    DhcpOption& operator=(const DhcpOption&) = delete;

    // Reads one option at *position: true when one was read; position and
    // remaining move past it.
    bool parse(const uint8_t** position, uint32_t* remaining);
    // Whether the code stands alone on the wire (pad and end).
    bool standsAlone() const { return code == 0 || code == 255; }

    DhcpOption* next = nullptr;
    uint8_t code = 255;
    uint8_t length = 0;
    uint8_t* data = nullptr;

private:
    friend class DhcpMsg;
    // The option before this one in its message's list.
    DhcpOption* m_previous = nullptr;
};

class DhcpMsg {
public:
    static constexpr uint32_t kFixedBytes = 240;
    static constexpr uint8_t kCookie[4] = {99, 130, 83, 99};
    static constexpr char kVendorClass[] = "Telvo Zinth Proxy Auto-Discovery";
    static constexpr uint8_t kOptionVendorClass = 60;
    static constexpr uint8_t kOptionEnd = 255;

    // A request: the op, a transaction id from the clock, the cookie, and
    // the options 60 (the vendor class, without a terminating zero) and 255.
    explicit DhcpMsg(uint8_t op);
    // An empty message without options, for parse.
    DhcpMsg();
    virtual ~DhcpMsg();
    DhcpMsg(const DhcpMsg&) = delete;
    DhcpMsg& operator=(const DhcpMsg&) = delete;

    // Takes the option over and inserts it: a code other than 0 goes
    // directly before the first option with a higher code or directly after
    // the first with the same code; otherwise (and always for code 0) at the
    // end.
    void addOption(DhcpOption* option);
    // The first option with the code, starting at from (itself included) or
    // at the first option.
    DhcpOption* findOption(uint8_t code, DhcpOption* from = nullptr);
    DhcpOption* firstOption() const { return m_options; }
    int optionCount() const { return m_optionCount; }
    void clearOptions();
    // Reads a whole datagram: false for one shorter than the fixed part, a
    // wrong cookie, or an option that is cut short or has length 0 (the
    // message then has no options).
    bool parse(const uint8_t* bytes, uint32_t length);
    // The datagram in a new buffer (delete[]); its length to *lengthOut.
    uint8_t* serialize(uint32_t* lengthOut);

    uint8_t op = 0;
    uint8_t htype = 0;
    uint8_t hlen = 0;
    uint8_t hops = 0;
    uint32_t xid = 0;
    uint8_t secs[2] = {};
    uint8_t flags[2] = {};
    uint8_t ciaddr[4] = {};
    uint8_t yiaddr[4] = {};
    uint8_t siaddr[4] = {};
    uint8_t giaddr[4] = {};
    uint8_t chaddr[16] = {};
    uint8_t sname[64] = {};
    uint8_t file[128] = {};
    uint8_t cookie[4] = {};

private:
    DhcpOption* m_options = nullptr;

    // Beside the message's own fields: the list's tail and, by code, the
    // first option of each code, so that an insertion does not walk the
    // list (a datagram can carry tens of thousands of options).
    DhcpOption* m_tail = nullptr;
    DhcpOption* m_firstOfCode[256] = {};
    int m_optionCount = 0;
};
