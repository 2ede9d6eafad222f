// Local time-zone offsets at an instant, from the C library's zone (TZ).
//
// Local time is universal time + getStandardTimeOffset + getDaylightSavingOffset
// of the same instant. Daylight saving always counts as one whole hour; the
// standard offset is derived from it, so the sum is the zone's full offset
// even in zones whose saving is not an hour.
#pragma once

// 3600000.0 when daylight saving is in effect at the instant (epoch ms),
// else 0.0; 0.0 when the zone cannot tell.
double getDaylightSavingOffset(double epochMilliseconds);

// The zone's offset from UTC in ms at the instant, minus the daylight-saving
// offset; 0.0 when the zone cannot tell.
double getStandardTimeOffset(double epochMilliseconds);

// Both offsets of one instant from one zone query: *standard as
// getStandardTimeOffset answers it and *saving as getDaylightSavingOffset.
void getZoneOffsets(double epochMilliseconds, double* standard, double* saving);

// The standard offset under the name the classic Date's formulas use.
inline double getLocalTimeZoneOffset(double epochMilliseconds) {
    return getStandardTimeOffset(epochMilliseconds);
}
