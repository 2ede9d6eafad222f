// The texts of dates: the seven output formats of the toString family and
// the grammar that Date.parse and the one-argument Date constructor read.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace tolvane {

// The output formats (the index that the compiled Date methods pass).
enum DateFormatIndex : int32_t {
    kDateFormatString = 0,           // toString, calling Date
    kDateFormatDateString = 1,       // toDateString
    kDateFormatTimeString = 2,       // toTimeString
    kDateFormatLocaleString = 3,     // toLocaleString
    kDateFormatLocaleDateString = 4, // toLocaleDateString
    kDateFormatLocaleTimeString = 5, // toLocaleTimeString
    kDateFormatUTCString = 6,        // toUTCString
};

// Room for the longest text with its NUL: format 0 with a date and a year of
// eleven characters each ("-2147483648"), comfortably rounded up.
inline constexpr int32_t kDateTextCapacity = 80;

// One argument of formatDateText: an integer (%2, %d), a text (%3, %s) or a
// character (%c).
struct DateTextArgument {
    DateTextArgument(int32_t value) : integer(value) {}
    DateTextArgument(const char* value) : text(value) {}
    DateTextArgument(char value) : character(value) {}
    int32_t integer = 0;
    const char* text = nullptr;
    char character = 0;
};

// Writes format with its directives into out (at least kDateTextCapacity
// units) and a NUL; answers the length. "%2" two digits, "%3" the first
// three characters of a text, "%c" a character, "%d" a decimal integer, "%s"
// a text; '%' with any other character writes nothing.
int32_t formatDateText(char16_t* out, const char* format, std::initializer_list<DateTextArgument> arguments);

// The text of a time value in format index into buffer (at least
// kDateTextCapacity units), its length in *length; "Invalid Date" for a NaN
// or infinite time. false, and no text, for an index outside 0..6.
bool formatDate(double time, char16_t* buffer, int32_t index, int32_t* length);

// The time value a date text names (not clipped), NaN when it names none.
double parseDateString(const char16_t* text, int32_t length);

// The fields a word of a date text may change.
struct DateWordFields {
    int32_t month = -1;
    int32_t hours = -1;
    double zoneOffset = -1;
};
// Accepts a month or day name, GMT, UTC, AM or PM (exact case) and applies
// it to fields; false for anything else.
bool parseDateWord(const char16_t* word, int32_t length, DateWordFields* fields);

}  // namespace tolvane
