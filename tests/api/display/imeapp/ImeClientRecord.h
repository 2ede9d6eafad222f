// What the content IME clients of imeapp/ answer and what they were asked:
// the test sets each member's answer, the compiled bodies build the value
// when called (so no script value outlives a test) and log every call.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ime_client_record {

struct Answer {
    enum Kind { kUndefined, kInteger, kNumber, kBoolean, kString, kRectangle, kNull, kThrow };
    Kind kind = kUndefined;
    double number = 0;
    std::string text;
    double rect[4] = {};  // x, y, width, height
};

struct Record {
    // The answer of each member (getters by their property name); a member
    // without one answers undefined.
    std::map<std::string, Answer> answers;
    // Every call, in order: the member and its arguments, e.g.
    // "selectRange(1,4)"; a vector argument prints as its ranges
    // "[start-end selected converted]" (null elements as "null").
    std::vector<std::string> calls;
    // Run inside every call, after it is logged (re-entry tests).
    std::function<void(const std::string& member)> during;

    void reset() { *this = Record(); }
};

Record& record();

}  // namespace ime_client_record
