"""A desktop with a real screen reader for the web page's tests: Xvfb, a session bus, the
AT-SPI bus and Orca, whose speech is read from its debug log while a stub speech server
keeps speech-dispatcher out."""
import datetime
import os
import re
import subprocess
import time

# The stub speech server, as a Python module Orca imports in place of speech-dispatcher's.
SPEECHD_STUB = '''"""A speech server that says nothing: what the screen reader says is read from its log."""
import enum
import sys


class SSIPCommunicationError(Exception):
    pass


class SSIPCommandError(Exception):
    pass


PunctuationMode = enum.Enum("PunctuationMode", "ALL MOST SOME NONE")
CallbackType = enum.Enum("CallbackType", "BEGIN CANCEL END INDEX_MARK PAUSE RESUME")
Priority = enum.Enum("Priority", "IMPORTANT MESSAGE TEXT NOTIFICATION PROGRESS")
DataMode = enum.Enum("DataMode", "TEXT SSML")


class SSIPClient:
    def __init__(self, *args, **kwargs):
        pass

    def list_output_modules(self):
        return ["silent"]

    def list_synthesis_voices(self, *args, **kwargs):
        return []

    def get_rate(self):
        return 0

    get_pitch = get_volume = get_rate

    def get_language(self):
        return "en"

    def __getattr__(self, name):
        return lambda *args, **kwargs: None


# The log is read while the reader runs: each of its lines goes out as it is written.
if getattr(sys.modules.get("orca.debug"), "debugFile", None):
    sys.modules["orca.debug"].debugFile.reconfigure(line_buffering=True)
'''

# One utterance in Orca's log: its time, then the words, whose later lines are indented.
UTTERANCE = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*?)'(?=\{|\[| \w|\s*$)",
                       re.S | re.M)


class Desktop:
    """Starts the desktop in `folder` and sets this process's environment to it, so that
    browsers started after it show there and are read."""

    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        self.log_path = os.path.join(self.folder, "orca.log")
        self.processes = []
        for name in ["config", "data", "runtime", "stub/speechd"]:
            os.makedirs(os.path.join(self.folder, name), exist_ok=True)
        os.chmod(os.path.join(self.folder, "runtime"), 0o700)
        with open(os.path.join(self.folder, "stub/speechd/__init__.py"), "w") as stub:
            stub.write(SPEECHD_STUB)
        os.environ.update({
            "XDG_CONFIG_HOME": os.path.join(self.folder, "config"),
            "XDG_DATA_HOME": os.path.join(self.folder, "data"),
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "runtime"),
            "GSETTINGS_BACKEND": "memory", "GNOME_ACCESSIBILITY": "1"})
        reading, writing = os.pipe()
        self._start(["Xvfb", "-displayfd", str(writing), "-screen", "0", "1280x1024x24",
                     "-nolisten", "tcp"], pass_fds=(writing,))
        os.close(writing)
        with os.fdopen(reading) as display:
            os.environ["DISPLAY"] = ":" + display.readline().strip()
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], capture_output=True, text=True, check=True)
        address, pid = bus.stdout.split()
        self.bus_pid = int(pid)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        self._start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self._start(["orca", "--replace", "--debug-file=" + self.log_path],
                    env={**os.environ, "PYTHONPATH": os.path.join(self.folder, "stub")})
        self.await_said(lambda said: "Screen reader on." in said, "Orca did not start", 30)

    def _start(self, command, **options):
        log = open(os.path.join(self.folder, os.path.basename(command[0]) + ".out"), "w")
        self.processes.append(subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                               **options))

    def spoken(self):
        """What Orca said so far: (time, words) for each utterance, the words' lines apart."""
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path, errors="replace") as log:
            text = log.read()
        today = datetime.date.today()
        return [(datetime.datetime.combine(today, datetime.time.fromisoformat(when)),
                 re.sub(r"\n {18}", "\n", words)) for when, words in UTTERANCE.findall(text)]

    def await_said(self, check, what, seconds=10, start=0):
        """Waits until the words said since utterance `start` pass `check`; returns them."""
        deadline = time.monotonic() + seconds
        while True:
            said = [words for _, words in self.spoken()[start:]]
            if check(said):
                return said
            if time.monotonic() > deadline:
                raise AssertionError("%s; Orca said %r" % (what, said))
            time.sleep(0.1)

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        try:
            os.kill(self.bus_pid, 15)
        except ProcessLookupError:
            pass
