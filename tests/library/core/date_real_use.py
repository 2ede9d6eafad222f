"""The rows of expected/date_real_use.txt, made without the date code under test.

DateRealUseTest walks a Date an hour at a time across the daylight-saving
changes of 2026 in three pinned zones and prints every format after each
step. This script computes the same rows on its own: the zone rules come
from the IANA database through zoneinfo (the zones "CET", "EST5EDT" and
"UTC" follow the same rules as the POSIX strings the test pins), and the
local-time conversions follow the Date class's own conversion (the standard
offset, the daylight-saving adjustment of one hour, and the conversion of a
local time that falls into a skipped or a repeated hour).

    python3 date_real_use.py          checks the file (also run by CTest)
    python3 date_real_use.py --write  writes it
"""

import os
import sys
import unittest
from datetime import datetime, timedelta, timezone

try:
    from zoneinfo import ZoneInfo, ZoneInfoNotFoundError
except ImportError:  # pragma: no cover
    ZoneInfo = None

HERE = os.path.dirname(os.path.abspath(__file__))
EXPECTED = os.path.join(HERE, "expected", "date_real_use.txt")

ZONES = [
    ("CET-1CEST,M3.5.0,M10.5.0/3", "CET"),
    ("EST5EDT,M3.2.0,M11.1.0", "EST5EDT"),
    ("UTC0", "UTC"),
]
# Local starts, 00:30 on each day (months from 1).
STARTS = [(2026, 3, 8), (2026, 3, 29), (2026, 10, 25), (2026, 11, 1)]
STEPS = 5
MS_PER_HOUR = 3600000
MS_PER_DAY = 86400000
DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
EPOCH = datetime(1970, 1, 1, tzinfo=timezone.utc)


class Zone:
    def __init__(self, key):
        self.info = ZoneInfo(key)
        # The standard offset: the offset of a moment without daylight
        # saving (midwinter).
        winter = datetime(2026, 1, 15, tzinfo=timezone.utc).astimezone(self.info)
        self.standard = int(winter.utcoffset().total_seconds()) * 1000

    def dst(self, t):
        """3,600,000 when daylight saving is in force at the UTC time t (ms)."""
        moment = EPOCH + timedelta(milliseconds=(t // 1000) * 1000)
        return MS_PER_HOUR if moment.astimezone(self.info).dst() else 0

    def local(self, t):
        return t + self.standard + self.dst(t)

    def utc(self, t):
        z = self.standard
        dst = self.dst(t - z)
        if dst and not self.dst(t - z - MS_PER_HOUR):
            t += MS_PER_HOUR
        return t - z - dst


def days_from_civil(y, m, d):
    return (datetime(y, m, d, tzinfo=timezone.utc) - EPOCH).days


def fields(t):
    """Year, month (1-12), day, weekday, hours, minutes, seconds of time t."""
    moment = EPOCH + timedelta(milliseconds=t)
    return moment.year, moment.month, moment.day, (t // MS_PER_DAY + 4) % 7, moment.hour, moment.minute, moment.second


def row(zone, t):
    lt = zone.local(t)
    offset = -(zone.standard + zone.dst(t)) // 60000
    y, mo, d, wd, h, mi, s = fields(lt)
    uy, umo, ud, uwd, uh, umi, us = fields(t)
    east = zone.standard + zone.dst(t)
    sign = "+" if east >= 0 else "-"
    gmt = "GMT%s%02d%02d" % (sign, abs(east) // MS_PER_HOUR, abs(east) % MS_PER_HOUR // 60000)
    day = "%s %s %d" % (DAYS[wd], MONTHS[mo - 1], d)
    clock = "%02d:%02d:%02d" % (h, mi, s)
    twelve = "%02d:%02d:%02d %s" % (h % 12 or 12, mi, s, "AM" if h < 12 else "PM")
    formats = [
        "%s %s %s %d" % (day, clock, gmt, y),
        "%s %d" % (day, y),
        "%s %s" % (clock, gmt),
        "%s %d %s" % (day, y, twelve),
        "%s %d" % (day, y),
        twelve,
        "%s %s %d %02d:%02d:%02d %d UTC" % (DAYS[uwd], MONTHS[umo - 1], ud, uh, umi, us, uy),
    ]
    return "%d offset %d | %s" % (t, offset, " | ".join(formats))


def expected_text():
    lines = []
    for pinned, key in ZONES:
        zone = Zone(key)
        lines.append("zone " + pinned)
        for (y, m, d) in STARTS:
            t = zone.utc(days_from_civil(y, m, d) * MS_PER_DAY + 30 * 60000)
            for step in range(STEPS):
                if step:
                    # d.hours = d.hours + 1: setHours in local time.
                    lt = zone.local(t)
                    day = lt // MS_PER_DAY
                    within = lt - day * MS_PER_DAY
                    hours = (lt + 0.5) // MS_PER_HOUR % 24
                    t = zone.utc(day * MS_PER_DAY + int(hours + 1) * MS_PER_HOUR + within % MS_PER_HOUR)
                lines.append(row(zone, t))
    return "\n".join(lines) + "\n"


def zones_available():
    if ZoneInfo is None:
        return False
    try:
        for _, key in ZONES:
            ZoneInfo(key)
    except (ZoneInfoNotFoundError, ValueError):
        return False
    return True


class DateRealUseRows(unittest.TestCase):
    @unittest.skipUnless(zones_available(), "no zone database for zoneinfo")
    def test_rows_follow_the_zone_rules(self):
        with open(EXPECTED, encoding="utf-8") as f:
            actual = f.read().splitlines()
        expected = expected_text().splitlines()
        self.assertEqual(len(actual), len(expected))
        for a, e in zip(actual, expected):
            self.assertEqual(a, e)


if __name__ == "__main__":
    if sys.argv[1:] == ["--write"]:
        with open(EXPECTED, "w", encoding="utf-8") as f:
            f.write(expected_text())
    else:
        unittest.main()
