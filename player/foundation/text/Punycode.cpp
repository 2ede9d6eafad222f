/*
 * Copies the ASCII code points first, then encodes the others in ascending order, each as a
 * variable-length number saying how far a decoder must advance to insert it. For "bücher" the
 * copied part is "bcher-" and the number 745 becomes "kva". The bias adapts after each number, so
 * the digits depend on everything encoded before.
 */
#include "player/foundation/text/Punycode.h"

#include "player/foundation/text/IdnResult.h"

#include <limits>

namespace {

constexpr uint32_t kBase = 36;
constexpr uint32_t kTMin = 1;
constexpr uint32_t kTMax = 26;
constexpr uint32_t kSkew = 38;
constexpr uint32_t kDamp = 700;
constexpr uint32_t kInitialBias = 72;
constexpr uint32_t kInitialN = 0x80;
constexpr uint32_t kMaxDelta = std::numeric_limits<uint32_t>::max();

char punycodeDigitChar(uint32_t digit) {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// For the first number 745 with 6 points: 745 / 700 = 1, the loop is skipped, and 36 * 1 / 39
// gives bias 0.
uint32_t adaptBias(uint32_t delta, uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

uint32_t threshold(uint32_t k, uint32_t bias) {
    // Also keeps the subtraction below from wrapping.
    if (k <= bias) {
        return kTMin;
    }
    return k >= bias + kTMax ? kTMax : k - bias;
}

}  // namespace

int punycodeEncode(const uint32_t* codePoints, int n, char* out, int* outLength) {
    if (!codePoints || !out || !outLength || n < 0) {
        return kIdnMissingArgumentOrNoSpace;
    }
    // On entry *outLength is the room in out; it becomes the written length only on success. No
    // terminator is added.
    const int capacity = *outLength;
    int written = 0;
    auto put = [&](char c) {
        if (written >= capacity) {
            return false;
        }
        out[written++] = c;
        return true;
    };

    for (int i = 0; i < n; ++i) {
        if (codePoints[i] < kInitialN && !put(static_cast<char>(codePoints[i]))) {
            return kIdnMissingArgumentOrNoSpace;
        }
    }
    const auto basic = static_cast<uint32_t>(written);
    // Text that is all ASCII still gets the delimiter ("abc" gives "abc-"), while text without
    // ASCII gets none.
    if (basic > 0 && !put('-')) {
        return kIdnMissingArgumentOrNoSpace;
    }

    uint32_t next = kInitialN;
    uint32_t delta = 0;
    uint32_t bias = kInitialBias;
    for (uint32_t handled = basic; handled < static_cast<uint32_t>(n);) {
        uint32_t smallest = kMaxDelta;
        for (int i = 0; i < n; ++i) {
            if (codePoints[i] >= next && codePoints[i] < smallest) {
                smallest = codePoints[i];
            }
        }
        // Dividing the remaining range tests for overflow before the multiplication below can
        // wrap.
        if (smallest - next > (kMaxDelta - delta) / (handled + 1)) {
            return kIdnTooLongOrOverflow;
        }
        delta += (smallest - next) * (handled + 1);
        next = smallest;
        for (int i = 0; i < n; ++i) {
            // Each smaller code point is one more position to skip; a result of zero means the
            // counter wrapped.
            if (codePoints[i] < next && ++delta == 0) {
                return kIdnTooLongOrOverflow;
            }
            if (codePoints[i] != next) {
                continue;
            }
            uint32_t q = delta;
            for (uint32_t k = kBase;; k += kBase) {
                const uint32_t t = threshold(k, bias);
                // A digit below the threshold ends the number. With bias 72, 745 gives 'k' (10)
                // and leaves 21, then 'v' (21) and leaves 0, which ends it as 'a'.
                if (q < t) {
                    break;
                }
                if (!put(punycodeDigitChar(t + (q - t) % (kBase - t)))) {
                    return kIdnMissingArgumentOrNoSpace;
                }
                q = (q - t) / (kBase - t);
            }
            if (!put(punycodeDigitChar(q))) {
                return kIdnMissingArgumentOrNoSpace;
            }
            bias = adaptBias(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        // Moving next past this value counts as one more step.
        ++delta;
        ++next;
    }
    *outLength = written;
    return kIdnSuccess;
}
