/*
 * Answers typed and loose readings of one variant whose index doubles as the kind. Bytes, arrays
 * and dictionaries are moved once into a heap block behind a shared pointer to const, which copies
 * of the value then share. The exact readers answer for their own kind alone, while boolValue and
 * integerValue switch on the kind and convert, handing text to textBoolValue and textIntegerValue.
 * UserDefaults reads its stored settings through those two as well, so a change in them reaches
 * both.
 */
#include "host/found/PropertyValue.h"

#include <cmath>
#include <limits>

namespace host {

PropertyValue::PropertyValue(Bytes bytes) : m_value(std::make_shared<const Bytes>(std::move(bytes))) {}

PropertyValue::PropertyValue(Array items) : m_value(std::make_shared<const Array>(std::move(items))) {}

PropertyValue::PropertyValue(Dictionary entries)
    : m_value(std::make_shared<const Dictionary>(std::move(entries))) {}

std::optional<bool> PropertyValue::asBoolean() const {
    if (const bool* value = std::get_if<bool>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<int64_t> PropertyValue::asInteger() const {
    if (const int64_t* value = std::get_if<int64_t>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<double> PropertyValue::asReal() const {
    if (const double* value = std::get_if<double>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<PropertyValue::Date> PropertyValue::asDate() const {
    if (const Date* value = std::get_if<Date>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

const PropertyValue::Bytes* PropertyValue::asData() const {
    const auto* held = std::get_if<std::shared_ptr<const Bytes>>(&m_value);
    return held ? held->get() : nullptr;
}

const PropertyValue::Array* PropertyValue::asArray() const {
    const auto* held = std::get_if<std::shared_ptr<const Array>>(&m_value);
    return held ? held->get() : nullptr;
}

const PropertyValue::Dictionary* PropertyValue::asDictionary() const {
    const auto* held = std::get_if<std::shared_ptr<const Dictionary>>(&m_value);
    return held ? held->get() : nullptr;
}

// The result points into the shared dictionary, so it holds good only while some value sharing
// that dictionary lives.
const PropertyValue* PropertyValue::find(std::string_view key) const {
    const Dictionary* entries = asDictionary();
    if (!entries) {
        return nullptr;
    }
    const auto it = entries->find(key);
    return it == entries->end() ? nullptr : &it->second;
}

bool PropertyValue::boolValue() const {
    switch (kind()) {
    case Kind::Boolean: return *asBoolean();
    case Kind::Integer: return *asInteger() != 0;
    case Kind::Real: return *asReal() != 0.0;
    case Kind::String: return textBoolValue(*asString());
    default: return false;
    }
}

int64_t PropertyValue::integerValue() const {
    switch (kind()) {
    case Kind::Boolean: return *asBoolean() ? 1 : 0;
    case Kind::Integer: return *asInteger();
    case Kind::Real: {
        const double value = std::trunc(*asReal());
        if (std::isnan(value)) {
            return 0;
        }
        // This double is 2^63, one above the largest int64_t, which a double cannot hold exactly.
        // A cast from outside the range is undefined, so both limits are caught first; -2.7 is
        // truncated to -2 and goes through the cast.
        if (value >= 9223372036854775808.0) {
            return std::numeric_limits<int64_t>::max();
        }
        if (value <= -9223372036854775808.0) {
            return std::numeric_limits<int64_t>::min();
        }
        return static_cast<int64_t>(value);
    }
    case Kind::String: return textIntegerValue(*asString());
    default: return 0;
    }
}

bool PropertyValue::operator==(const PropertyValue& other) const {
    if (kind() != other.kind()) {
        return false;
    }
    // Comparing the variants directly would compare shared pointers by address, and equal arrays
    // built apart would differ. These three kinds compare contents instead, and nested values come
    // back through this operator.
    switch (kind()) {
    case Kind::Data: return *asData() == *other.asData();
    case Kind::Array: return *asArray() == *other.asArray();
    case Kind::Dictionary: return *asDictionary() == *other.asDictionary();
    default: return m_value == other.m_value;
    }
}

namespace {

// Takes one sign at most: "+-5" leaves "-5", in which textIntegerValue finds no leading digit and
// gives 0.
std::string_view skipBlanksAndSign(std::string_view text, bool* negative) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
        ++i;
    }
    *negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        *negative = text[i] == '-';
        ++i;
    }
    return text.substr(i);
}

}  // namespace

bool textBoolValue(std::string_view text) {
    bool negative;
    text = skipBlanksAndSign(text, &negative);
    // "007" is true by its 7, while "000" and "0.5" are false: nothing or a point follows the
    // zeros. The sign has no say.
    size_t i = 0;
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int64_t textIntegerValue(std::string_view text) {
    bool negative;
    text = skipBlanksAndSign(text, &negative);
    // Accumulate as a negative number: its range holds the minimum.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        const int digit = c - '0';
        // Tests before multiplying that value * 10 - digit stays at or above kMin. With value at
        // -922337203685477580, digit 8 gives that same bound and lands exactly on kMin; digit 9
        // gives the bound -922337203685477579 and saturates.
        if (value < (kMin + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (saturated) {
        return negative ? kMin : std::numeric_limits<int64_t>::max();
    }
    if (negative) {
        return value;
    }
    // kMin has no positive counterpart, so "9223372036854775808" without a minus gives the maximum
    // instead of overflowing in the negation.
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

}  // namespace host
