/*
 * Turns pieces of head text into parsed response heads. feed() counts the bytes against the limit,
 * cuts them at line feeds and keeps an unfinished line in m_partial; takeLine() then works as a
 * two-state machine on m_inHead, expecting either a status line or a field. A blank line closes
 * the head in m_current and, for a status of 200 or more, moves it to m_final. A failure is sticky
 * until reset().
 */
#include "host/net/HttpHeadReader.h"

namespace host {

namespace {

std::string_view trimHeadBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool isDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool HttpHeadReader::feed(std::string_view bytes)
{
    if (failed())
        return false;
    m_seen += bytes.size();
    // The count runs over all pieces and heads, and the limit itself is still allowed. With a
    // limit of 65536, pieces of 65000 and 1000 bytes make 66000, so the second fails before any of
    // it is parsed. A final head already completed stays available.
    if (m_seen > m_limit) {
        m_failure = Failure::kTooLarge;
        m_partial.clear();
        m_current = {};
        return false;
    }
    while (!bytes.empty() && !failed()) {
        const size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            m_partial.append(bytes);
            break;
        }
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        // A line split over pieces is joined first: "Serv" is held, and "er: x" completes it.
        // Swapping the text out leaves m_partial empty for the next line.
        if (!m_partial.empty()) {
            m_partial.append(line);
            std::string whole;
            whole.swap(m_partial);
            takeLine(whole);
        } else {
            // The line is a view into the caller's bytes; takeLine() copies the parts it keeps, so
            // nothing refers to them afterwards.
            takeLine(line);
        }
    }
    return !failed();
}

size_t HttpHeadReader::bytesHeld() const
{
    // The final head is not counted here, only the partial line and the head in progress.
    size_t held = m_partial.size() + m_current.version.size() + m_current.reason.size();
    for (const HttpHeaderField& field : m_current.fields)
        held += field.name.size() + field.value.size();
    return held;
}

void HttpHeadReader::reset()
{
    m_seen = 0;
    m_failure = Failure::kNone;
    m_partial.clear();
    m_inHead = false;
    m_current = {};
    m_final.reset();
    m_completeHeads = 0;
}

void HttpHeadReader::takeLine(std::string_view line)
{
    // Done on the joined line, so a CR and LF that arrive in different pieces still count as one
    // line end. A bare LF is accepted too.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (!m_inHead) {
        // Blank lines between heads are tolerated; anything else must be a
        // status line.
        if (line.empty())
            return;
        if (!startHead(line))
            m_failure = Failure::kBadStatusLine;
        return;
    }
    if (line.empty()) {
        m_inHead = false;
        ++m_completeHeads;
        // An interim head is counted but dropped, and a later final head replaces an earlier one:
        // 100, 302, 200 gives three complete heads and leaves the 200.
        if (m_current.status >= 200)
            m_final = std::move(m_current);
        m_current = {};
        return;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // A folded continuation of the field before (obsolete, still seen).
        const std::string_view more = trimHeadBlanks(line);
        if (!m_current.fields.empty() && !more.empty()) {
            std::string& value = m_current.fields.back().value;
            if (!value.empty())
                value += ' ';
            value.append(more);
        }
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return;  // not a field: ignored, as browsers do
    const std::string_view name = trimHeadBlanks(line.substr(0, colon));
    if (name.empty())
        return;
    m_current.fields.push_back({std::string(name), std::string(trimHeadBlanks(line.substr(colon + 1)))});
}

bool HttpHeadReader::startHead(std::string_view line)
{
    // "HTTP/" version SP 3DIGIT [SP reason]
    if (line.substr(0, 5) != "HTTP/")
        return false;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space == 5)
        return false;
    // The version: digits, optionally a dot and more digits ("1.1", "2").
    const std::string_view version = line.substr(5, space - 5);
    const size_t dot = version.find('.');
    auto allDigits = [](std::string_view digits) {
        return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // "2" and "1.1" pass; "1." fails on its empty second part, and "1.1.1" because that part holds
    // a dot.
    if (dot == std::string_view::npos ? !allDigits(version)
                                      : !allDigits(version.substr(0, dot)) || !allDigits(version.substr(dot + 1)))
        return false;
    std::string_view rest = line.substr(space + 1);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    if (rest.size() < 3 || !isDigitByte(rest[0]) || !isDigitByte(rest[1]) || !isDigitByte(rest[2]))
        return false;
    // A fourth character must be a blank, so "2000" is refused while "200" without a reason
    // passes.
    if (rest.size() > 3 && rest[3] != ' ')
        return false;
    // Nothing is changed until every check has passed, so a refused line leaves no half-filled
    // head.
    m_current = {};
    m_current.version = std::string(line.substr(0, space));
    m_current.status = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
    m_current.reason = std::string(trimHeadBlanks(rest.substr(3)));
    m_inHead = true;
    return true;
}

}  // namespace host
