"""The trace that bench_trace.so writes during a measured run, read as it grows."""

import time
from dataclasses import dataclass

# Request kinds, as the console link numbers them.
ATTACH, GRAPHICS_MODE, READ_CLOCK, PAUSE, BEEP, IDLE, END, UNREAD_KEYS = range(8)


@dataclass(frozen=True)
class Event:
    ns: int
    pid: int
    kind: str  # request, reply, tty, present, peak, keys
    first: int
    second: int


class TraceLog:
    def __init__(self, path):
        self.path = path
        self.events = []
        self._offset = 0
        self._partial = b""

    def read(self):
        """Takes in what has been appended since the last read."""
        try:
            with open(self.path, "rb") as file:
                file.seek(self._offset)
                data = file.read()
        except FileNotFoundError:
            return
        self._offset += len(data)
        lines = (self._partial + data).split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            ns, pid, kind, first, second = line.split()
            self.events.append(Event(int(ns), int(pid), kind.decode(), int(first), int(second)))

    def wait_for(self, found, timeout, alive=lambda: True):
        """The first event, in the order written, for which found(event) holds,
        reading until timeout seconds pass or alive() turns false; None then."""
        deadline = time.monotonic() + timeout
        checked = 0
        while True:
            self.read()
            while checked < len(self.events):
                checked += 1
                if found(self.events[checked - 1]):
                    return self.events[checked - 1]
            if time.monotonic() > deadline or not alive():
                return None
            time.sleep(0.001)

    def requests(self, kind):
        return [e for e in self.events if e.kind == "request" and e.first == kind]

    def replies(self, kind):
        return [e for e in self.events if e.kind == "reply" and e.first == kind]

    def of_kind(self, kind):
        return [e for e in self.events if e.kind == kind]


def is_request(kind, after_ns=0):
    """Matches a request of that kind sent after that moment. The trace writes
    only the first idle request after a key was read, so the first one after a
    key was typed is the next screen waiting for its key."""
    return lambda e: e.kind == "request" and e.first == kind and e.ns > after_ns


def pauses(log):
    """(ticks, wall nanoseconds) of each pause, in order: from the request to its answer."""
    result = []
    sent = None
    for event in log.events:
        if event.kind == "request":
            sent = event if event.first == PAUSE else None
        elif event.kind == "reply" and event.first == PAUSE and sent is not None:
            result.append((sent.second, event.ns - sent.ns))
            sent = None
    return result
