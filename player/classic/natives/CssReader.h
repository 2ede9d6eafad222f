// CssReader: the one reader of style-sheet text, shared by the classic
// StyleSheet natives and the script StyleSheet natives. It reads rules of
// selectors and declarations, CSS font-family lists and "#" colours; what
// the results become (classic objects, VM objects) is the caller's, through
// a sink.
//
// The two kinds of style sheet read the same grammar and differ in a few
// rules, which a Dialect names: whether comments may stand before a
// declaration name, whether the text may end after a selector's comma, after
// "{" or after a declaration, and whether a "-" that ends a declaration name
// is dropped.
//
// Every reader walks its text once, left to right, without recursion: the
// text comes from content and may be large.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CssReader {
public:
    // A rule names at most this many selectors; a further one fails the read.
    static constexpr int kMaxSelectors = 16;

    struct Dialect {
        // Comments as well as blanks are passed over before a declaration
        // name (else blanks only).
        bool commentsBeforeNames;
        // The text may end right after a selector's comma, right after "{"
        // or after a declaration: the read ends there, parsed. Blanks and
        // comments after each value are passed over at once.
        bool openEnds;
        // A "-" that ends a declaration name is dropped (else kept).
        bool dropTrailingHyphen;

        // The classic natives: comments before names from version 8.
        static constexpr Dialect classic(int version) {
            return {version >= kFirstCommentSkippingVersion, false, false};
        }
        static constexpr Dialect script() { return {false, true, true}; }
        static constexpr int kFirstCommentSkippingVersion = 8;
    };

    // What the rules become.
    class Sink {
    public:
        virtual ~Sink() = default;
        // A selector of the rule being read, as written (possibly empty).
        // False fails the read (the sink could not make its object).
        virtual bool selector(std::string_view name) = 0;
        // The rule's selectors are read; its declarations follow.
        virtual void selectorsEnd() = 0;
        // A declaration of the rule: its name rewritten (font-size becomes
        // fontSize) and its value as written, blanks inside and at its end
        // kept.
        virtual void declaration(std::string_view name, std::string_view value) = 0;
    };

    // The rules of a zero-terminated text; false on a syntax error.
    static bool readRules(const char* text, const Dialect& dialect, Sink& sink);

    // The comma-separated font-family list, its names joined with "," and
    // "sans-serif", "serif" and "mono" (any case) mapped to "_sans",
    // "_serif" and "_typewriter". A quoted name may be followed by blanks
    // and a comma only (a tab counts as a blank when tabAfterQuote); other
    // text ends the list without it.
    static std::string readFontFamilies(const char* text, bool tabAfterQuote);

    // "#" and up to six hexadecimal digits (either case), most significant
    // first.
    struct HexColor {
        bool hash;           // the text begins with "#"
        int digits;          // digits read (0 to 6)
        uint32_t value;      // their value
        const char* rest;    // the text after them
    };
    static HexColor readHexColor(const char* text);

    // Tab, space, CR and LF.
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
};
