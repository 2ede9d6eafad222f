// A value of a property list: a string, a boolean, an integer, a real, a
// date, data, an array or a dictionary (with string keys, sorted).
//
// Values are immutable once made; arrays and dictionaries are shared between
// copies, so passing a value around never copies a tree.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

class PropertyValue {
public:
    enum class Kind : uint8_t {
        String,
        Boolean,
        Integer,
        Real,
        Date,
        Data,
        Array,
        Dictionary,
    };
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue, std::less<>>;
    using Bytes = std::vector<uint8_t>;

    // A date as seconds since 1970-01-01T00:00:00Z.
    struct Date {
        double secondsSince1970 = 0;
        bool operator==(const Date&) const = default;
    };

    // The empty string.
    PropertyValue() = default;
    explicit PropertyValue(std::string text) : m_value(std::move(text)) {}
    explicit PropertyValue(const char* text) : m_value(std::string(text)) {}
    explicit PropertyValue(bool value) : m_value(value) {}
    explicit PropertyValue(int64_t value) : m_value(value) {}
    explicit PropertyValue(int value) : m_value(int64_t{value}) {}
    explicit PropertyValue(double value) : m_value(value) {}
    explicit PropertyValue(Date value) : m_value(value) {}
    explicit PropertyValue(Bytes bytes);
    explicit PropertyValue(Array items);
    explicit PropertyValue(Dictionary entries);

    Kind kind() const { return static_cast<Kind>(m_value.index()); }

    // Each answers the value when it has that kind, else null / none.
    const std::string* asString() const { return std::get_if<std::string>(&m_value); }
    std::optional<bool> asBoolean() const;
    std::optional<int64_t> asInteger() const;
    std::optional<double> asReal() const;
    std::optional<Date> asDate() const;
    const Bytes* asData() const;
    const Array* asArray() const;
    const Dictionary* asDictionary() const;

    // A dictionary's entry for a key; null when absent or not a dictionary.
    const PropertyValue* find(std::string_view key) const;

    // The platform's loose readings, as its string and number objects answer
    // `boolValue` and `intValue`: a boolean as itself; a number true when not
    // 0 (as an integer: truncated toward zero, saturated); a string by
    // textBoolValue / textIntegerValue; anything else false / 0.
    bool boolValue() const;
    int64_t integerValue() const;

    bool operator==(const PropertyValue& other) const;

private:
    std::variant<std::string, bool, int64_t, double, Date, std::shared_ptr<const Bytes>,
                 std::shared_ptr<const Array>, std::shared_ptr<const Dictionary>>
        m_value;
};

// A text's truth as the platform's strings read it: after leading blanks and
// an optional sign and leading zeros, true when it starts with 'Y', 'y', 'T',
// 't' or a digit 1 to 9.
bool textBoolValue(std::string_view text);
// The integer a text starts with (after leading blanks, an optional sign);
// 0 without one; saturated at the 64-bit limits.
int64_t textIntegerValue(std::string_view text);

}  // namespace host
