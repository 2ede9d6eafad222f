// Result codes of the conversion of host names to their ASCII form.
#pragma once

enum IdnResult : int {
    kIdnSuccess = 0,
    // A missing or empty argument, or Punycode output space exhausted.
    kIdnMissingArgumentOrNoSpace = 1,
    // What idnToAscii returns when the conversion itself failed.
    kIdnConversionFailed = 4,
    // A length limit exceeded, or Punycode arithmetic overflow.
    kIdnTooLongOrOverflow = 3,
    kIdnProhibitedCharacter = 201,
    kIdnZeroCodePoint = 202,
    kIdnRightToLeftNotAtBothEnds = 203,
    kIdnMixedDirections = 204,
    kIdnNothingToNormalise = 205,
    kIdnNormalisationTooLong = 207,
    kIdnMappedToNothing = 208,
    kIdnBeyondUnicode = 209,
    kIdnNotLetterDigitOrHyphen = 300,
    kIdnHyphenAtEnd = 301,
    kIdnAlreadyEncoded = 302,
    kIdnBadLabelLength = 303,
    kIdnUnpairedSurrogate = 400,
};
