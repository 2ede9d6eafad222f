// Wall-clock time: epoch milliseconds and absolute time.
//
// Epoch milliseconds count from 1970-01-01 00:00 UTC as a double; absolute
// time counts seconds from 2001-01-01 00:00 UTC as a double (the reference
// date of the platform's date services).
#pragma once

// Seconds from 1970-01-01 to 2001-01-01.
constexpr double kAbsoluteTimeIntervalSince1970 = 978307200.0;

// The current time as absolute time (seconds since 2001).
double currentAbsoluteTime();

// The current time in epoch milliseconds.
double getEpochMilliseconds();

double epochMillisecondsToAbsoluteTime(double milliseconds);
double absoluteTimeToEpochMilliseconds(double seconds);
