// Cookie dates, read as RFC 6265 5.1.1 asks: a list of tokens in which the
// first time, day of month, month and year found count, whatever their order,
// so that the many date formats servers send are all understood.
#include "host/net/CookieJar.h"

#include <array>
#include <cstdint>

namespace host {

namespace {

bool isCookieDateDelimiter(unsigned char c)
{
    // The colon, 0x3A, falls between these ranges, so 08:49:37 stays one token. Because the
    // parameter is unsigned, bytes from 0x80 up count as token text.
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60)
           || (c >= 0x7B && c <= 0x7E);
}

bool isDateDigit(char c)
{
    return c >= '0' && c <= '9';
}

// 1*`maxDigits` digits at the start, followed by the end or a non-digit.
// Answers the number of digits read (0 when the token does not match).
size_t readDigits(std::string_view token, size_t minDigits, size_t maxDigits, int* value)
{
    size_t count = 0;
    int number = 0;
    while (count < token.size() && isDateDigit(token[count])) {
        // One digit too many rejects the token instead of cutting it short: with a maximum of 2,
        // 1994 answers 0 and is not taken for day 19. The output is left unwritten then.
        if (count == maxDigits)
            return 0;
        number = number * 10 + (token[count] - '0');
        ++count;
    }
    if (count < minDigits)
        return 0;
    *value = number;
    return count;
}

bool readTime(std::string_view token, int* hour, int* minute, int* second)
{
    // The hour may already be written when a later part fails, so the outputs count only when the
    // answer is true.
    size_t at = readDigits(token, 1, 2, hour);
    if (at == 0 || at >= token.size() || token[at] != ':')
        return false;
    token.remove_prefix(at + 1);
    at = readDigits(token, 1, 2, minute);
    if (at == 0 || at >= token.size() || token[at] != ':')
        return false;
    token.remove_prefix(at + 1);
    return readDigits(token, 1, 2, second) != 0;
}

int readMonth(std::string_view token)
{
    static constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                            "jul", "aug", "sep", "oct", "nov", "dec"};
    // Three letters decide, in either case, so November gives 11. Zero means no month.
    if (token.size() < 3)
        return 0;
    char lower[3];
    for (int i = 0; i < 3; ++i) {
        const char c = token[i];
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (size_t i = 0; i < kMonths.size(); ++i) {
        if (lower[0] == kMonths[i][0] && lower[1] == kMonths[i][1] && lower[2] == kMonths[i][2])
            return static_cast<int>(i) + 1;
    }
    return 0;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March here, which puts the leap day last and moves January and
    // February into the year before. For 1970-01-01 this gives year 1969, era 4, year of era 369,
    // day of year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

int daysInMonth(int year, int month)
{
    // The month must be 1 to 12, as it indexes the table. By the century rule 1900 has no leap day
    // and 2000 has one.
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[static_cast<size_t>(month - 1)];
}

}  // namespace

std::optional<int64_t> parseCookieDate(std::string_view text)
{
    bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && isCookieDateDelimiter(static_cast<unsigned char>(text[at])))
            ++at;
        const size_t start = at;
        while (at < text.size() && !isCookieDateDelimiter(static_cast<unsigned char>(text[at])))
            ++at;
        const std::string_view token = text.substr(start, at - start);
        if (token.empty())
            continue;
        int h, m, s, value;
        // The order of the tests matters: a short number is the day first and a year only once a
        // day is found, so 06-Nov-94 gives day 6 and year 94. Tokens that fit nothing, such as Sun
        // or GMT, are skipped.
        if (!foundTime && readTime(token, &h, &m, &s)) {
            foundTime = true;
            hour = h;
            minute = m;
            second = s;
        } else if (!foundDay && readDigits(token, 1, 2, &value)) {
            foundDay = true;
            day = value;
        } else if (!foundMonth && (value = readMonth(token)) != 0) {
            foundMonth = true;
            month = value;
        } else if (!foundYear && readDigits(token, 2, 4, &value)) {
            foundYear = true;
            year = value;
        }
    }
    if (!foundTime || !foundDay || !foundMonth || !foundYear)
        return std::nullopt;
    // 94 becomes 1994 and 37 becomes 2037. This must come before the range check, which would
    // refuse both as earlier than 1601.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    if (day < 1 || day > 31 || year < 1601 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // Refuses days such as 30 Feb, which would otherwise run on into March.
    if (day > daysInMonth(year, month))
        return std::nullopt;
    // 06 Nov 1994 08:49:37 is day 9075, so 784080000 + 31777 = 784111777. The time is taken as
    // UTC; a zone in the text has no effect.
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600
           + minute * 60 + second;
}

}  // namespace host
