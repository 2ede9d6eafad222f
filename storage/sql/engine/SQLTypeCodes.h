// Declared-type codes: the engine's column affinity widened with the types
// the SQL API knows ('a' text, 'b' none, 'c' numeric, 'd' integer, 'e' real,
// 'f' date, 'g' boolean, 'h' object, 'i' byte array, 'A' XML, 'B' XML list),
// and the strict conversion of a value stored into a typed column.
#pragma once

#include <cstdint>
#include <string>

struct sqlErrorDetail;

// The type code of a declared type name (null or empty: 'c').
char declaredTypeCode(const char* typeName);

// One value as the layer converts it: the engine's five storage classes and
// the date mark a converted date carries while the statement runs.
struct SQLValue {
    enum Kind { Null, Integer, Real, Text, Blob } kind = Null;
    int64_t integer = 0;
    double real = 0;
    // Text (UTF-8) or blob bytes.
    std::string bytes;
    bool isDate = false;
    // A real whose truncation equals it (usable as an integer).
    bool integral = false;

    static SQLValue null() { return SQLValue(); }
    static SQLValue ofInteger(int64_t value);
    static SQLValue ofReal(double value);
    static SQLValue ofText(std::string text);
    static SQLValue ofBlob(std::string bytes);
};

// The Julian day of a date text, as the engine's julianday() gives it; false
// when the text is no date. The engine layer answers it through the engine.
using SQLDateParser = bool (*)(void* context, const std::string& text, double* julianDay);

// Whether applyTypeCode changes a text value for a column of the code (the
// numeric, date, boolean and byte-array codes read the text).
inline bool typeCodeConvertsText(char code)
{
    switch (code) {
    case 'c':
    case 'd':
    case 'e':
    case 'f':
    case 'g':
    case 'i':
        return true;
    default:
        return false;
    }
}
// Whether applyTypeCode leaves every number of the kind (an integer, or a
// real) as it is for a column of the code, without a failure: the text code
// makes numbers text, the boolean code makes them 0 or 1, and the integer
// code refuses a real with a fraction.
inline bool typeCodeKeepsNumbers(char code, bool integers)
{
    return code != 'a' && code != 'g' && (integers || code != 'd');
}

// Converts the value for a column of the code; 0 on success, 20 (mismatch)
// with the detail record filled (message, detail id 2300, 2301, 2302 or
// 2414) on failure. NULL is never converted.
int applyTypeCode(char code, SQLValue* value, SQLDateParser parseDate, void* dateContext, sqlErrorDetail* failure);

// The engine's number test: the whole text (surrounding spaces allowed) is
// an integer or a real literal. Sets the value it reads.
bool textToNumber(const std::string& text, SQLValue* number);
