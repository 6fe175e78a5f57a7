"""The names the engine gives its temporaries (core/IOTools/TemporaryName.h),
made here as the engine makes them, for tests that plant a file or a link at
such a name: "<head>.<kind>-<process>[-<counter>]-<mark><tail>", the mark
eight hexadecimal digits of the xxHash64 (seed 0) of the engine's key and the
rest of the name, the head cut to keep the name within 255 bytes."""
import os

from xxhash64 import xxh64

KEY = b"vorncore temporary name\n"
KEPT_END = 40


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
