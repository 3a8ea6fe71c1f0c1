"""A stand-in terminal on a pseudo-terminal: it has a size, answers the
console's capability queries as a terminal of that kind would, and records
when each byte written to it arrives."""

import fcntl
import os
import struct
import termios
import threading
import time

from spawn import exec_stamped, read_stamp

CELL_SIZE_QUERY = b"\x1b[16t"
DEVICE_ATTRIBUTES_QUERY = b"\x1b[c"
SIXEL_START = b"\x1bP"


class PtyTerminal:
    def __init__(self, columns, rows, cell=(10, 20), sixel=False):
        self.columns, self.rows = columns, rows
        self.cell = cell
        self.sixel = sixel
        self.chunks = []  # (arrival ns, bytes read so far)
        self.received = 0
        self.sixel_seen = False  # a sixel picture was sent
        self.pid = None
        self._master = None
        self._reader = None

    def start(self, stamper, argv, env, cwd):
        """Runs argv with this terminal as its controlling terminal; returns the
        moment of its exec, in monotonic nanoseconds (see spawn.exec_stamped)."""
        master, slave = os.openpty()
        width, height = self.cell
        size = struct.pack("HHHH", self.rows, self.columns, self.columns * width, self.rows * height)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, size)
        stamp_read, stamp_write = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.close(stamp_read)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                os.chdir(cwd)
            finally:
                exec_stamped(stamper, argv, env, stamp_write)
        os.close(slave)
        os.close(stamp_write)
        exec_ns = read_stamp(stamp_read)
        self.pid, self._master = pid, master
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        return exec_ns

    def _answer(self, query):
        if query == CELL_SIZE_QUERY:
            width, height = self.cell
            os.write(self._master, b"\x1b[6;%d;%dt" % (height, width))
        else:
            attributes = b"62;4;22" if self.sixel else b"62;22"
            os.write(self._master, b"\x1b[?" + attributes + b"c")

    def _read(self):
        tail = b""
        while True:
            try:
                data = os.read(self._master, 65536)
            except OSError:
                return
            if not data:
                return
            now = time.monotonic_ns()
            self.received += len(data)
            self.chunks.append((now, self.received))
            window = tail + data
            for query in (CELL_SIZE_QUERY, DEVICE_ATTRIBUTES_QUERY):
                at = window.find(query)
                while at >= 0:
                    if at + len(query) > len(tail):
                        self._answer(query)
                    at = window.find(query, at + 1)
            self.sixel_seen = self.sixel_seen or SIXEL_START in window
            tail = window[-8:]

    def type(self, data):
        """Writes key bytes as the keyboard would; returns the moment of writing."""
        now = time.monotonic_ns()
        os.write(self._master, data)
        return now

    def received_by(self, ns):
        """Bytes that had arrived at that moment."""
        total = 0
        for when, so_far in self.chunks:
            if when > ns:
                break
            total = so_far
        return total

    def first_arrival_after(self, ns):
        """When the first byte arriving after that moment came; None if none did."""
        for when, _ in self.chunks:
            if when > ns:
                return when
        return None

    def arrival_of(self, offset):
        """When byte number offset (from 0) of the output arrived; None if it has not."""
        for when, so_far in self.chunks:
            if so_far > offset:
                return when
        return None

    def quiet_for(self, seconds, timeout):
        """Waits until nothing has arrived for that long; False on timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            last = self.chunks[-1][0] if self.chunks else 0
            if time.monotonic_ns() - last >= seconds * 1e9:
                return True
            time.sleep(0.01)
        return False

    def wait_exit(self, timeout):
        """The child's exit status, once it and the reader are done; None on timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self._reader.join(max(deadline - time.monotonic(), 0.1))
                os.close(self._master)
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.01)
        return None
