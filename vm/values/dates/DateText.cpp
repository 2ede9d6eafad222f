/*
 * Turns time values into date texts and date texts back into time values. For output, formatDate
 * shifts the time to local where the format needs it, splits it into fields and hands them with a
 * template from kFormats to formatDateText, which pairs directives and arguments strictly in
 * order. For input, parseDateString scans once from left to right, sorting numbers by the sign
 * before them and the character after them, and passes words to parseDateWord. Both parsers fill
 * the same DateWordFields, where -1 means not yet seen, so AM or PM depends on an hour read
 * earlier.
 */
#include "vm/values/dates/DateText.h"

#include "vm/values/dates/DateArithmetic.h"
#include "vm/values/numbers/SpecialDoubles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tolvane {

namespace {

// Packed three letters to a name, so entry n starts at 3 * n: month 1 is at offset 3, "Feb".
constexpr char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr char kDayNames[] = "SunMonTueWedThuFriSat";
// Months 0-11, days 12-18, GMT 19, UTC 20.
constexpr char kDateWords[] = "JanFebMarAprMayJunJulAugSepOctNovDecSunMonTueWedThuFriSatGMTUTC";
// 12 months, 7 days, GMT and UTC. It bounds the search in parseDateWord and must grow with
// kDateWords.
constexpr int32_t kDateWordCount = 21;
constexpr int32_t kFirstDayWord = 12;
constexpr int32_t kGmtWord = 19;
constexpr int32_t kUtcWord = 20;

// Indexed by DateFormatIndex, so that enum fixes the order. The directives of an entry must match,
// in order and type, the argument list that formatDate passes for its index.
constexpr const char* kFormats[] = {
    "%3 %3 %d %2:%2:%2 GMT%c%2%2 %d", "%3 %3 %d %d",
    "%2:%2:%2 GMT%c%2%2",             "%3 %3 %d %d %2:%2:%2 %cM",
    "%3 %3 %d %d",                    "%2:%2:%2 %cM",
    "%3 %3 %d %2:%2:%2 %d UTC",
};

constexpr char kInvalidDate[] = "Invalid Date";
// A digit run beyond this reads as this.
constexpr int64_t kLargestNumber = std::numeric_limits<int32_t>::max();

bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// White space (code 32 or below) or ','.
bool isSeparator(char16_t c)
{
    return c <= ' ' || c == ',';
}

// Writes no NUL; formatDateText adds one at the end. Sixteen chars hold the longest value,
// "-2147483648", with snprintf's own NUL.
int32_t writeDateDecimal(char16_t* out, int32_t value)
{
    char digits[16];
    const int32_t count = std::snprintf(digits, sizeof digits, "%d", value);
    for (int32_t i = 0; i < count; ++i)
        out[i] = static_cast<char16_t>(digits[i]);
    return count;
}

}  // namespace

int32_t formatDateText(char16_t* out, const char* format, std::initializer_list<DateTextArgument> arguments)
{
    const DateTextArgument* next = arguments.begin();
    const DateTextArgument* const end = arguments.end();
    const DateTextArgument none(0);
    // Once the arguments run out, further directives read none: 0 for an integer, a null text or a
    // NUL character. It is declared outside the lambda so that the returned reference stays valid.
    auto take = [&]() -> const DateTextArgument& { return next != end ? *next++ : none; };
    int32_t length = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out[length++] = static_cast<char16_t>(*p);
            continue;
        }
        const char directive = *++p;
        // A lone '%' at the end stops here; going on would let the loop's ++p step past the NUL.
        if (!directive)
            break;
        switch (directive) {
        case '2': {
            // Only the last two digits are written, with a leading zero: 7 gives "07" and 123
            // gives "23".
            const int32_t value = take().integer;
            out[length++] = static_cast<char16_t>('0' + value / 10 % 10);
            out[length++] = static_cast<char16_t>('0' + value % 10);
            break;
        }
        case '3': {
            const char* text = take().text;
            for (int32_t i = 0; text && i < 3 && text[i]; ++i)
                out[length++] = static_cast<char16_t>(text[i]);
            break;
        }
        case 'c':
            out[length++] = static_cast<char16_t>(take().character);
            break;
        case 'd':
            length += writeDateDecimal(out + length, take().integer);
            break;
        case 's':
            for (const char* text = take().text; text && *text; ++text)
                out[length++] = static_cast<char16_t>(*text);
            break;
        default:
            break;
        }
    }
    out[length] = 0;
    return length;
}

bool formatDate(double time, char16_t* buffer, int32_t index, int32_t* length)
{
    // Checked before kFormats is indexed; buffer and *length stay untouched.
    if (index < kDateFormatString || index > kDateFormatUTCString)
        return false;
    // Must come before the field casts, since converting NaN or an infinity to int32_t is
    // undefined.
    if (!std::isfinite(time)) {
        *length = formatDateText(buffer, "%s", {kInvalidDate});
        return true;
    }
    const double t = index == kDateFormatUTCString ? time : localTime(time);
    // Minutes that local time is ahead of UTC, and 0 for the UTC format. The sign is kept apart
    // because %2 needs non-negative values: -210 gives '-', 3 and 30, written "-0330".
    const auto offset = static_cast<int32_t>((t - time) / kMsPerMinute);
    const char sign = offset >= 0 ? '+' : '-';
    const int32_t offsetHours = std::abs(offset) / 60;
    const int32_t offsetMinutes = std::abs(offset) % 60;

    // t already carries the local shift, so the UTC field codes yield local fields.
    const auto field = [t](uint32_t code) { return static_cast<int32_t>(dateFieldFromTime(&t, code)); };
    const int32_t year = field(kDateFieldUTCFullYear);
    const char* month = kMonthNames + 3 * field(kDateFieldUTCMonth);
    const int32_t date = field(kDateFieldUTCDate);
    const char* day = kDayNames + 3 * field(kDateFieldUTCDay);
    const int32_t hours = field(kDateFieldUTCHours);
    const int32_t minutes = field(kDateFieldUTCMinutes);
    const int32_t seconds = field(kDateFieldUTCSeconds);
    // On the 12-hour clock 0 becomes 12, 12 stays 12 and 13 becomes 1.
    const int32_t hours12 = hours % 12 == 0 ? 12 : hours % 12;
    const char meridiem = hours < 12 ? 'A' : 'P';

    const char* format = kFormats[index];
    switch (index) {
    case kDateFormatString:
        *length = formatDateText(buffer, format,
                                 {day, month, date, hours, minutes, seconds, sign, offsetHours, offsetMinutes, year});
        break;
    case kDateFormatDateString:
    case kDateFormatLocaleDateString:
        *length = formatDateText(buffer, format, {day, month, date, year});
        break;
    case kDateFormatTimeString:
        *length = formatDateText(buffer, format, {hours, minutes, seconds, sign, offsetHours, offsetMinutes});
        break;
    case kDateFormatLocaleString:
        *length = formatDateText(buffer, format, {day, month, date, year, hours12, minutes, seconds, meridiem});
        break;
    case kDateFormatLocaleTimeString:
        *length = formatDateText(buffer, format, {hours12, minutes, seconds, meridiem});
        break;
    // Only kDateFormatUTCString arrives here, as the range check above excludes other indexes.
    default:
        *length = formatDateText(buffer, format, {day, month, date, hours, minutes, seconds, year});
        break;
    }
    return true;
}

bool parseDateWord(const char16_t* word, int32_t length, DateWordFields* fields)
{
    if (length > 3)
        return false;
    for (int32_t i = 0; i < length; ++i) {
        if (!isAsciiLetter(word[i]))
            return false;
    }
    if (length == 2) {
        const bool am = word[0] == 'A' && word[1] == 'M';
        const bool pm = word[0] == 'P' && word[1] == 'M';
        // The hour must already be read and lie in 0..12. 12 AM becomes 0, 12 PM stays 12 and 1 PM
        // becomes 13.
        if ((!am && !pm) || fields->hours < 0 || fields->hours > 12)
            return false;
        if (am && fields->hours == 12)
            fields->hours = 0;
        else if (pm && fields->hours != 12)
            fields->hours += 12;
        return true;
    }
    if (length != 3)
        return false;
    for (int32_t index = 0; index < kDateWordCount; ++index) {
        const char* entry = kDateWords + 3 * index;
        if (word[0] != entry[0] || word[1] != entry[1] || word[2] != entry[2])
            continue;
        if (index < kFirstDayWord)
            fields->month = index;
        else if (index == kUtcWord)
            fields->zoneOffset = 0;
        // Day names and GMT are accepted and ignored.
        static_assert(kGmtWord < kUtcWord);
        return true;
    }
    return false;
}

double parseDateString(const char16_t* text, int32_t length)
{
    int32_t year = -1;
    int32_t date = -1;
    int32_t minutes = -1;
    int32_t seconds = -1;
    DateWordFields fields;
    char16_t sign = 0;

    int32_t i = 0;
    while (i < length) {
        const char16_t c = text[i++];
        if (isSeparator(c) || c == '-') {
            // i already points past c. A '-' is a sign only directly before a digit; otherwise it
            // merely separates.
            if (c == '-' && i < length && isDigit(text[i]))
                sign = c;
            continue;
        }
        if (c == '+' || c == '/' || c == ':') {
            sign = c;
            continue;
        }
        if (isDigit(c)) {
            // The run is read in 64 bits and saturates, so that any length
            // of digits reads like the largest 32-bit value.
            int64_t run = c - '0';
            while (i < length && isDigit(text[i])) {
                run = std::min<int64_t>(run * 10 + (text[i] - '0'), kLargestNumber);
                ++i;
            }
            const auto n = static_cast<int32_t>(run);
            const bool hasNext = i < length;
            const char16_t next = hasNext ? text[i] : 0;
            if (sign == '+' || sign == '-') {
                // Below 24 the number is whole hours, otherwise hours and minutes run together: 8
                // gives 480, 530 gives 5 * 60 + 30 = 330.
                const int32_t offset = n < 24 ? n * 60 : n % 100 + n / 100 * 60;
                // The 0 set by UTC may still be replaced, as in UTC+0100, but a second offset
                // after a nonzero one is refused.
                if (fields.zoneOffset != -1 && fields.zoneOffset != 0)
                    return kNaN;
                // Kept as the minutes to add to reach UTC, hence the flipped sign: +0100 is stored
                // as -60.
                fields.zoneOffset = sign == '+' ? -offset : offset;
            } else if (n >= 70 || (sign == '/' && fields.month >= 0 && date >= 0 && year < 0)) {
                // A year is a number from 70 up, or the last one of a slash date: in 1/2/05 the 5
                // becomes 1905. It must be followed by a separator, '/' or the end of the text, so
                // "2005-02-03" is refused.
                if (year >= 0 || (hasNext && !isSeparator(next) && next != '/'))
                    return kNaN;
                year = n < 100 ? n + 1900 : n;
            } else if (next == ':') {
                if (fields.hours < 0)
                    fields.hours = n;
                else if (minutes < 0)
                    minutes = n;
                else
                    return kNaN;
            } else if (next == '/') {
                // Months count from 0: 2/3/2005 gives month 1 and date 3.
                if (fields.month < 0)
                    fields.month = n - 1;
                else if (date < 0)
                    date = n;
                else
                    return kNaN;
            } else {
                if (hasNext && !isSeparator(next) && next != '-')
                    return kNaN;
                // What has been read so far decides the meaning. In 10:20:30 the 30 has no ':'
                // after it and lands in seconds, because hours and minutes are set.
                if (fields.hours >= 0 && minutes < 0)
                    minutes = n;
                else if (minutes >= 0 && seconds < 0)
                    seconds = n;
                else if (date < 0)
                    date = n;
                else
                    return kNaN;
            }
            sign = 0;
            continue;
        }
        // A word: this character and the ASCII letters after it.
        const int32_t start = i - 1;
        while (i < length && isAsciiLetter(text[i]))
            ++i;
        if (i - start == 1 || !parseDateWord(text + start, i - start, &fields))
            return kNaN;
    }
    // Year, month and date are required; a missing time of day counts as 0.
    if (year < 0 || fields.month < 0 || date < 0)
        return kNaN;
    const double hours = fields.hours < 0 ? 0 : fields.hours;
    double t;
    if (fields.zoneOffset == -1) {
        composeDateTime(&t, year, fields.month, date, hours, std::max(minutes, 0), std::max(seconds, 0), 0, false);
        return t;
    }
    composeDateTime(&t, year, fields.month, date, hours, std::max(minutes, 0), std::max(seconds, 0), 0, true);
    return t + fields.zoneOffset * kMsPerMinute;
}

}  // namespace tolvane
