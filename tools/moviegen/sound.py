"""Event sounds synthesised as 16-bit mono samples: chords of sine partials under envelopes.

Only additions and multiplications of doubles are used (the sine is a
polynomial on a reduced argument, not the C library's), so the samples are
the same on every machine.
"""

TWO_PI = 6.283185307179586
PI = 3.141592653589793
HALF_PI = 1.5707963267948966


def sine(x):
    """sin(x) to within 1e-9, from additions and multiplications alone."""
    # Reduce to [-pi, pi], then to [-pi/2, pi/2] by symmetry.
    turns = int(x / TWO_PI)
    x -= turns * TWO_PI
    if x > PI:
        x -= TWO_PI
    elif x < -PI:
        x += TWO_PI
    if x > HALF_PI:
        x = PI - x
    elif x < -HALF_PI:
        x = -PI - x
    x2 = x * x
    # Taylor terms to x^15.
    term = x
    total = x
    for n in (2, 4, 6, 8, 10, 12, 14):
        term = -term * x2 / (n * (n + 1))
        total += term
    return total


class Note:
    """A tone: start and length in seconds, frequency, level, partial weights."""

    __slots__ = ("start", "length", "frequency", "level", "partials")

    def __init__(self, start, length, frequency, level, partials=(1.0, 0.35, 0.12)):
        self.start, self.length, self.frequency = start, length, frequency
        self.level, self.partials = level, partials


def envelope(t, length, attack, release):
    """Linear attack, exponential-like decay to the end (a bell's shape), linear release."""
    if t < 0 or t >= length:
        return 0.0
    if t < attack:
        return t / attack
    level = 1.0 - 0.6 * (t - attack) / (length - attack)
    if t > length - release:
        level *= (length - t) / release
    return level


def render(notes, rate, seconds, attack=0.01, release=0.08):
    """The notes mixed into 16-bit samples, limited to the sample range."""
    count = int(seconds * rate)
    mix = [0.0] * count
    for note in notes:
        first = int(note.start * rate)
        last = min(count, first + int(note.length * rate))
        weight = sum(note.partials)
        for i in range(first, last):
            t = (i - first) / rate
            e = envelope(t, note.length, attack, release) * note.level / weight
            if e == 0.0:
                continue
            value = 0.0
            for k, partial in enumerate(note.partials, start=1):
                value += partial * sine(TWO_PI * note.frequency * k * t)
            mix[i] += e * value
    return [max(-32767, min(32767, int(round(v * 32767)))) for v in mix]
