#include "host/frontend/FrontendScript.h"

#include "host/found/FileBytes.h"
#include "host/ui/KeyEvent.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace host {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimFront(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    return text.substr(at);
}

// Takes the next blank-separated word off the front of `rest`.
std::string_view takeWord(std::string_view& rest) {
    rest = trimFront(rest);
    size_t end = 0;
    while (end < rest.size() && !isBlank(rest[end])) {
        ++end;
    }
    const std::string_view word = rest.substr(0, end);
    rest = rest.substr(end);
    return word;
}

// A word shortened for a message, so that a megabyte word makes a short one.
std::string shown(std::string_view word) {
    constexpr size_t kShown = 40;
    if (word.size() <= kShown) {
        return "\"" + std::string(word) + "\"";
    }
    return "\"" + std::string(word.substr(0, kShown)) + "…\"";
}

bool parseInteger(std::string_view word, int64_t* value) {
    if (word.empty()) {
        return false;
    }
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value);
    return error == std::errc() && end == word.data() + word.size();
}

bool parseNumber(std::string_view word, double* value, std::string* problem) {
    if (word.empty()) {
        *problem = "a number is missing";
        return false;
    }
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(*value)) {
        *problem = shown(word) + " is not a finite number";
        return false;
    }
    if (std::fabs(*value) > FrontendScript::kCoordinateLimit) {
        *problem = shown(word) + " is outside ±1e9";
        return false;
    }
    return true;
}

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

bool validUtf8(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t length;
        uint32_t code;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (at + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = code << 6 | (next & 0x3F);
        }
        const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

bool hexValue(std::string_view digits, uint32_t* value) {
    if (digits.size() != 4) {
        return false;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + 4, *value, 16);
    return error == std::errc() && end == digits.data() + 4;
}

// The quoted string that `rest` holds, with nothing after it but blanks.
bool parseQuoted(std::string_view rest, std::string* out, std::string* problem) {
    rest = trimFront(rest);
    if (rest.empty() || rest.front() != '"') {
        *problem = "text wants a quoted string";
        return false;
    }
    size_t at = 1;
    bool closed = false;
    while (at < rest.size()) {
        const char c = rest[at++];
        if (c == '"') {
            closed = true;
            break;
        }
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (at >= rest.size()) {
            break;
        }
        const char escape = rest[at++];
        switch (escape) {
        case '"': out->push_back('"'); break;
        case '\\': out->push_back('\\'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
            uint32_t code = 0;
            if (at + 4 > rest.size() || !hexValue(rest.substr(at, 4), &code)) {
                *problem = "\\u wants four hexadecimal digits";
                return false;
            }
            at += 4;
            if (code >= 0xDC00 && code <= 0xDFFF) {
                *problem = "a low surrogate without a high one";
                return false;
            }
            if (code >= 0xD800 && code <= 0xDBFF) {
                uint32_t low = 0;
                if (at + 6 > rest.size() || rest[at] != '\\' || rest[at + 1] != 'u' ||
                    !hexValue(rest.substr(at + 2, 4), &low) || low < 0xDC00 || low > 0xDFFF) {
                    *problem = "a high surrogate without a low one";
                    return false;
                }
                at += 6;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(*out, code);
            break;
        }
        default: *problem = std::string("unknown escape \\") + escape; return false;
        }
    }
    if (!closed) {
        *problem = "the quoted string does not end";
        return false;
    }
    if (!trimFront(rest.substr(at)).empty()) {
        *problem = "something follows the quoted string";
        return false;
    }
    if (!validUtf8(*out)) {
        *problem = "the text is not UTF-8";
        return false;
    }
    return true;
}

bool parseKey(std::string_view word, ScriptLine* line, std::string* problem) {
    uint32_t modifiers = 0;
    while (true) {
        const size_t plus = word.find('+');
        if (plus == std::string_view::npos) {
            break;
        }
        const std::string_view modifier = word.substr(0, plus);
        if (modifier == "shift") {
            modifiers |= kKeyModifierShift;
        } else if (modifier == "control") {
            modifiers |= kKeyModifierControl;
        } else if (modifier == "alt") {
            modifiers |= kKeyModifierAlt;
        } else {
            *problem = shown(modifier) + " is not a modifier";
            return false;
        }
        word = word.substr(plus + 1);
    }
    if (!isKnownKeyName(word)) {
        *problem = shown(word) + " is not a key name";
        return false;
    }
    line->text.assign(word);
    line->value = static_cast<int32_t>(modifiers);
    return true;
}

// The arguments of a command into `line`; false with the reason otherwise.
bool parseArguments(std::string_view word, std::string_view rest, ScriptLine* line, std::string* problem) {
    struct Named {
        std::string_view name;
        ScriptCommand command;
    };
    static constexpr Named kCommands[] = {
        {"tap", ScriptCommand::Tap},
        {"down", ScriptCommand::Down},
        {"move", ScriptCommand::Move},
        {"up", ScriptCommand::Up},
        {"rotate", ScriptCommand::Rotate},
        {"background", ScriptCommand::Background},
        {"foreground", ScriptCommand::Foreground},
        {"memorywarning", ScriptCommand::MemoryWarning},
        {"key", ScriptCommand::Key},
        {"text", ScriptCommand::Text},
        {"paste", ScriptCommand::Paste},
        {"alert", ScriptCommand::Alert},
        {"quit", ScriptCommand::Quit},
    };
    const auto named = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [word](const Named& n) { return n.name == word; });
    if (word.empty()) {
        *problem = "a command is missing";
        return false;
    }
    if (named == std::end(kCommands)) {
        *problem = shown(word) + " is not a command";
        return false;
    }
    line->command = named->command;
    switch (line->command) {
    case ScriptCommand::Text: return parseQuoted(rest, &line->text, problem);
    case ScriptCommand::Down:
    case ScriptCommand::Move:
    case ScriptCommand::Up: {
        const std::string_view finger = takeWord(rest);
        int64_t value = 0;
        if (!parseInteger(finger, &value) || value < 0 || value > INT32_MAX) {
            *problem = finger.empty() ? "a finger is missing" : shown(finger) + " is not a finger number";
            return false;
        }
        line->finger = static_cast<int32_t>(value);
        [[fallthrough]];
    }
    case ScriptCommand::Tap:
        if (!parseNumber(takeWord(rest), &line->x, problem) || !parseNumber(takeWord(rest), &line->y, problem)) {
            return false;
        }
        break;
    case ScriptCommand::Rotate:
    case ScriptCommand::Alert: {
        const std::string_view number = takeWord(rest);
        const int64_t last = line->command == ScriptCommand::Rotate ? 6 : FrontendScript::kLastButton;
        int64_t value = 0;
        if (!parseInteger(number, &value) || value < 0 || value > last) {
            *problem = (number.empty() ? std::string("a number is missing") : shown(number) + " is not a number") +
                       " (0 to " + std::to_string(last) + ")";
            return false;
        }
        line->value = static_cast<int32_t>(value);
        break;
    }
    case ScriptCommand::Key: {
        const std::string_view name = takeWord(rest);
        if (name.empty()) {
            *problem = "a key name is missing";
            return false;
        }
        if (!parseKey(name, line, problem)) {
            return false;
        }
        break;
    }
    case ScriptCommand::Background:
    case ScriptCommand::Foreground:
    case ScriptCommand::MemoryWarning:
    case ScriptCommand::Paste:
    case ScriptCommand::Quit: break;
    }
    const std::string_view extra = takeWord(rest);
    if (!extra.empty()) {
        *problem = "unexpected " + shown(extra);
        return false;
    }
    return true;
}

}  // namespace

FrontendScript FrontendScript::parse(std::string_view text, std::vector<ScriptProblem>* problems) {
    FrontendScript script;
    uint32_t lineNumber = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t newline = text.find('\n', start);
        const size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view rest = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        rest = trimFront(rest);
        if (rest.empty() || rest.front() == '#') {
            if (newline == std::string_view::npos) {
                break;
            }
            continue;
        }
        ScriptLine line;
        line.lineNumber = lineNumber;
        std::string problem;
        const std::string_view tickWord = takeWord(rest);
        int64_t tick = 0;
        if (!tickWord.empty() && tickWord.front() == '-') {
            problem = "the tick " + shown(tickWord) + " is negative";
        } else if (!parseInteger(tickWord, &tick)) {
            problem = shown(tickWord) + " is not a tick";
        } else if (tick > kLastTick) {
            problem = "the tick " + shown(tickWord) + " is too large";
        } else {
            line.tick = tick;
            const std::string_view command = takeWord(rest);
            if (parseArguments(command, rest, &line, &problem)) {
                script.m_lines.push_back(std::move(line));
            }
        }
        if (!problem.empty() && problems) {
            problems->push_back({lineNumber, std::move(problem)});
        }
        if (newline == std::string_view::npos) {
            break;
        }
    }
    std::stable_sort(script.m_lines.begin(), script.m_lines.end(),
                     [](const ScriptLine& a, const ScriptLine& b) { return a.tick < b.tick; });
    return script;
}

std::optional<FrontendScript> FrontendScript::read(const std::string& path, std::vector<ScriptProblem>* problems,
                                                   std::string* error) {
    const std::optional<std::string> text = readWholeFile(path, kMaximumFileBytes, error);
    if (!text) {
        return std::nullopt;
    }
    return parse(*text, problems);
}

std::span<const ScriptLine> FrontendScript::linesAt(int64_t tick) const {
    const auto first = std::lower_bound(m_lines.begin(), m_lines.end(), tick,
                                        [](const ScriptLine& line, int64_t t) { return line.tick < t; });
    const auto last = std::upper_bound(first, m_lines.end(), tick,
                                       [](int64_t t, const ScriptLine& line) { return t < line.tick; });
    return std::span<const ScriptLine>(first, last);
}

}  // namespace host
