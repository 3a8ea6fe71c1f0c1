"""A virtual X display (Xvfb) and a keyboard on it that presses keys through
the XTEST extension, timed to the moment the key event leaves for the server."""

import ctypes
import os
import shutil
import subprocess
import time

SCREEN_SIZE = (1280, 1024)


def xvfb_installed():
    return shutil.which("Xvfb") is not None


class VirtualDisplay:
    def __init__(self):
        self.process = None
        self.name = None

    def start(self):
        """The display name, such as ":7"; None where Xvfb would not start."""
        read, write = os.pipe()
        width, height = SCREEN_SIZE
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            got = os.read(read, 16)
            if not got:
                break
            number += got
        os.close(read)
        if not number.strip():
            self.stop()
            return None
        self.name = ":" + number.decode().strip()
        return self.name

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            self.process.wait()
            self.process = None


class XKeyboard:
    def __init__(self, display_name):
        self._x = ctypes.CDLL("libX11.so.6")
        self._xtest = ctypes.CDLL("libXtst.so.6")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x.XStringToKeysym.restype = ctypes.c_ulong
        self._x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self._x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x.XFlush.argtypes = [ctypes.c_void_p]
        self._x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self._xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                     ctypes.c_ulong]
        self._display = self._x.XOpenDisplay(display_name.encode())
        if not self._display:
            raise OSError(f"cannot open the X display {display_name}")

    def point_at_middle(self):
        """Keys go to the window under the pointer when no window manager gives focus."""
        width, height = SCREEN_SIZE
        self._xtest.XTestFakeMotionEvent(self._display, 0, width // 2, height // 2, 0)
        self._x.XFlush(self._display)

    def press(self, keysym_name):
        """Presses and releases one key; returns the moment the press was sent."""
        code = self._x.XKeysymToKeycode(self._display, self._x.XStringToKeysym(keysym_name.encode()))
        now = time.monotonic_ns()
        self._xtest.XTestFakeKeyEvent(self._display, code, 1, 0)
        self._x.XFlush(self._display)
        self._xtest.XTestFakeKeyEvent(self._display, code, 0, 0)
        self._x.XFlush(self._display)
        return now

    def close(self):
        self._x.XCloseDisplay(self._display)
