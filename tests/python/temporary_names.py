"""The names the engine gives its temporaries (core/IOTools/TemporaryName.h),
made here as the engine makes them, for tests that plant a file or a link at
such a name: "<head>.<kind>-<process>[-<counter>]-<mark><tail>", the mark
eight hexadecimal digits of the xxHash64 (seed 0) of the engine's key and the
rest of the name, the head cut to keep the name within 255 bytes."""
import os

MASK = (1 << 64) - 1
P1, P2, P3, P4, P5 = (0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9, 0x85EBCA77C2B2AE63,
                      0x27D4EB2F165667C5)
KEY = b"vorncore temporary name\n"
KEPT_END = 40


def _rotl(x, r):
    return ((x << r) | (x >> (64 - r))) & MASK


def _round(acc, lane):
    return (_rotl((acc + lane * P2) & MASK, 31) * P1) & MASK


def _merge(acc, value):
    return ((acc ^ _round(0, value)) * P1 + P4) & MASK


def xxh64(data):
    n, i = len(data), 0
    if n >= 32:
        v = [(P1 + P2) & MASK, P2, 0, (-P1) & MASK]
        while i + 32 <= n:
            for k in range(4):
                v[k] = _round(v[k], int.from_bytes(data[i + 8 * k:i + 8 * k + 8], "little"))
            i += 32
        h = (_rotl(v[0], 1) + _rotl(v[1], 7) + _rotl(v[2], 12) + _rotl(v[3], 18)) & MASK
        for lane in v:
            h = _merge(h, lane)
    else:
        h = P5
    h = (h + n) & MASK
    while i + 8 <= n:
        h = (_rotl(h ^ _round(0, int.from_bytes(data[i:i + 8], "little")), 27) * P1 + P4) & MASK
        i += 8
    if i + 4 <= n:
        h = (_rotl(h ^ (int.from_bytes(data[i:i + 4], "little") * P1) & MASK, 23) * P2 + P3) & MASK
        i += 4
    while i < n:
        h = (_rotl(h ^ (data[i] * P5) & MASK, 11) * P1) & MASK
        i += 1
    h = ((h ^ (h >> 33)) * P2) & MASK
    h = ((h ^ (h >> 29)) * P3) & MASK
    return h ^ (h >> 32)


def _shorten(data, size):
    """At most size bytes, no UTF-8 character split."""
    if len(data) <= size:
        return data
    while size > 0 and data[size] & 0xC0 == 0x80:
        size -= 1
    return data[:size]


def name(head, kind, process=None, counter=None, tail=""):
    """The engine's temporary name of the kind for head (a file name)."""
    process = os.getpid() if process is None else process
    numbers = ".%s-%d" % (kind, process) + ("" if counter is None else "-%d" % counter)
    head, numbers, tail = head.encode(), numbers.encode(), tail.encode()
    room = max(255 - (len(numbers) + 1 + 8 + len(tail)), 0)
    if len(head) > room:
        if room <= KEPT_END:
            head = _shorten(head, room)
        else:
            end = len(head) - KEPT_END
            while end < len(head) and head[end] & 0xC0 == 0x80:
                end += 1
            head = _shorten(head[:end], room - (len(head) - end)) + head[end:]
    mark = "%08x" % (xxh64(KEY + head + numbers + tail) & 0xFFFFFFFF)
    return (head + numbers + b"-" + mark.encode() + tail).decode()
