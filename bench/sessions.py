"""The measured runs. Each returns a dict of figures, or raises SessionFailed
with the reason the figures could not be taken."""

import os
import signal
import tempfile
import time
from dataclasses import dataclass

import proc_usage
from pty_terminal import PtyTerminal
from spawn import spawn_stamped, wait_exit
from trace_log import GRAPHICS_MODE, IDLE, PAUSE, TraceLog, is_request, pauses
from x_display import XKeyboard

IDLE_SECONDS = 10
SETTLE_SECONDS = 0.3
START_TIMEOUT = 15
# A page shows its two halves over about five seconds before its prompt.
PAGE_TIMEOUT = 20


def lesson_b_script(typed_at_name):
    """Script lines that choose lesson B, type `typed_at_name` at the name
    prompt and end the module with a key."""
    return """wait input
type " "
wait input
type " "
wait input
type " "
wait input
type "b"
wait input
type "%s"
wait start
wait input
type "x"
wait end
""" % typed_at_name


WHOLE_RUN_SCRIPT = lesson_b_script("johnsmith\\r")

TYPED_AHEAD = 100000
# At the name prompt the name, its Enter and then many keys more in one type
# line: the lesson module finds all of them waiting.
TYPE_AHEAD_SCRIPT = lesson_b_script("johnsmith\\r" + "0123456789" * (TYPED_AHEAD // 10))
# Every key either script types.
TYPE_AHEAD_KEYS = 3 + 1 + len("johnsmith\r") + TYPED_AHEAD + 1


class SessionFailed(Exception):
    pass


@dataclass(frozen=True)
class Tools:
    console: str  # the console program
    shim: str     # bench_trace.so
    stamper: str  # exec_stamped


def clean_environment():
    """The caller's environment without anything that would change the
    backend's choices: no multiplexer, no display, no link, no tracing."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("TMUX", "STY", "DISPLAY", "WAYLAND_DISPLAY", "CONSOLE_LINK", "LD_PRELOAD",
                          "BENCH_TRACE", "COLORTERM", "CONSOLE_FORM")}
    env["TERM"] = "xterm-256color"
    return env


def traced(env, shim, trace_path):
    return dict(env, LD_PRELOAD=shim, BENCH_TRACE=trace_path)


def family_cpu_ns(host):
    return sum(proc_usage.cpu_ns(pid) for pid in proc_usage.family(host))


def family_memory(host):
    """Peak RSS and present PSS of the host and its program, in MB."""
    pids = proc_usage.family(host)
    return {"memory": sum(map(proc_usage.peak_rss_kb, pids)) / 1024,
            "memory_pss": sum(map(proc_usage.pss_kb, pids)) / 1024}


def switches(host):
    """Voluntary context switches of the host and of its program."""
    programs = proc_usage.children(host)
    return proc_usage.voluntary_switches(host), sum(map(proc_usage.voluntary_switches, programs))


def measure_idle(host, output_count):
    """During IDLE_SECONDS of waiting: CPU share of one core, output, and
    wake-ups per second of the host and of the program."""
    time.sleep(SETTLE_SECONDS)
    cpu_before, output_before, start = family_cpu_ns(host), output_count(), time.monotonic_ns()
    switches_before = switches(host)
    time.sleep(IDLE_SECONDS)
    cpu_after, output_after, end = family_cpu_ns(host), output_count(), time.monotonic_ns()
    switches_after = switches(host)
    output = None if output_before is None else output_after - output_before
    seconds = (end - start) / 1e9
    host_wakes, program_wakes = ((after - before) / seconds
                                 for before, after in zip(switches_before, switches_after))
    return {"idle_cpu": 100.0 * (cpu_after - cpu_before) / (end - start), "idle_output": output,
            "idle_wakes": host_wakes + program_wakes, "idle_wakes_host": host_wakes,
            "idle_wakes_program": program_wakes}


def end_run(pid):
    """Ends the run with SIGTERM, if it is still going; the host restores its display."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


def alive(pid):
    """Whether the process runs still; an ended one is left for wait_exit to collect."""
    try:
        with open(f"/proc/{pid}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def started(exec_ns, output):
    if exec_ns is None:
        raise SessionFailed("the console did not start: " + tail(output))


def tail(path, size=400):
    try:
        with open(path, "rb") as file:
            return file.read()[-size:].decode(errors="replace").strip()
    except OSError:
        return ""


def headless_run(tools, folder, trace, script_text=WHOLE_RUN_SCRIPT):
    """A scripted run from the title to the end of the lesson module: (trace
    log or None, exec ns, exit ns)."""
    with tempfile.TemporaryDirectory() as scratch:
        script = os.path.join(scratch, "whole.script")
        with open(script, "w") as file:
            file.write(script_text)
        output = os.path.join(scratch, "output")
        trace_path = os.path.join(scratch, "trace")
        env = traced(clean_environment(), tools.shim, trace_path) if trace else clean_environment()
        argv = [tools.console, "--headless", "--script", script, "--timeout", "30", "./launcher"]
        pid, exec_ns = spawn_stamped(tools.stamper, argv, env, folder, output)
        started(exec_ns, output)
        status, end_ns = wait_exit(pid, 40)
        if status != 0:
            raise SessionFailed(f"the scripted run ended with status {status}: " + tail(output))
        log = None
        if trace:
            log = TraceLog(trace_path)
            log.read()
        return log, pid, exec_ns, end_ns


def headless_figures(tools, folder):
    """Wall time of the whole scripted run, untraced; then, traced, the start-up
    and the peak memory of the console and of the program's largest image
    (launcher or module), as each ended or replaced itself."""
    _, _, exec_ns, end_ns = headless_run(tools, folder, trace=False)
    log, host, traced_exec_ns, _ = headless_run(tools, folder, trace=True)
    first_pause = log.requests(PAUSE)[0]
    peaks = log.of_kind("peak")
    host_peak = max((e.first for e in peaks if e.pid == host), default=0)
    program_peak = max((e.first for e in peaks if e.pid != host), default=0)
    if not host_peak or not program_peak:
        raise SessionFailed("the trace holds no peak memory of the console or the program")
    figures = {"whole_run": (end_ns - exec_ns) / 1e6,
               "start_up": (first_pause.ns - traced_exec_ns) / 1e6,
               "memory": (host_peak + program_peak) / 1024}
    # The same with 100 000 keys typed ahead: untraced for its time, traced to
    # count the keys the programs took.
    _, _, exec_ns, end_ns = headless_run(tools, folder, False, TYPE_AHEAD_SCRIPT)
    log, _, _, _ = headless_run(tools, folder, True, TYPE_AHEAD_SCRIPT)
    taken = sum(e.first for e in log.of_kind("keys"))
    figures.update(type_ahead_run=(end_ns - exec_ns) / 1e6, type_ahead_lost=TYPE_AHEAD_KEYS - taken)
    return figures


class TerminalScreen:
    """A realtime run in a stand-in terminal of one size and kind."""

    def __init__(self, columns, rows, sixel, form="auto"):
        self.terminal = PtyTerminal(columns, rows, sixel=sixel)
        self.form = form

    def start(self, stamper, argv, env, cwd):
        exec_ns = self.terminal.start(stamper, argv, dict(env, CONSOLE_FORM=self.form), cwd)
        return self.terminal.pid, exec_ns

    def output_count(self):
        return self.terminal.received

    def press(self, key):
        return self.terminal.type(b" " if key == "space" else key.encode())

    def shown_after(self, ns, log, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            arrival = self.terminal.first_arrival_after(ns)
            if arrival is not None:
                return arrival
            time.sleep(0.001)
        return None

    def first_picture(self, log, host):
        """When the first bytes the host wrote after answering the graphics
        mode reached the terminal: the flask, as the mode's own set-up comes before."""
        answered = log.replies(GRAPHICS_MODE)[0].ns
        writes = [e for e in log.of_kind("tty") if e.pid == host]
        if not any(w.ns > answered for w in writes):
            return None
        return self.terminal.arrival_of(sum(w.first for w in writes if w.ns < answered))

    def stop(self, host):
        end_run(host)
        return self.terminal.wait_exit(10)

    def diagnosis(self):
        return f"{self.terminal.received} bytes reached the terminal"

    def check_form(self):
        """The reason the console did not draw the kind of picture asked for; None if it did."""
        if self.terminal.sixel and not self.terminal.sixel_seen:
            return "no sixel picture came, though the terminal offered sixel graphics"
        return None


class WindowScreen:
    """A realtime run in a window on a virtual X display."""

    def __init__(self, display_name, scratch):
        self.display_name = display_name
        self.output = os.path.join(scratch, "window-output")
        self.keyboard = None

    def start(self, stamper, argv, env, cwd):
        try:
            self.keyboard = XKeyboard(self.display_name)
        except OSError as error:
            raise SessionFailed(str(error))
        self.keyboard.point_at_middle()
        return spawn_stamped(stamper, argv, dict(env, DISPLAY=self.display_name), cwd, self.output)

    def output_count(self):
        """A window has no byte count."""
        return None

    def press(self, key):
        return self.keyboard.press(key)

    def shown_after(self, ns, log, timeout):
        found = log.wait_for(lambda e: e.kind == "present" and e.ns > ns, timeout)
        return found.ns if found else None

    def first_picture(self, log, host):
        frames = [e for e in log.of_kind("present") if e.first == 0]
        return frames[0].ns if frames else None

    def stop(self, host):
        end_run(host)
        status, _ = wait_exit(host, 10)
        self.keyboard.close()
        return status

    def diagnosis(self):
        return tail(self.output)

    def check_form(self):
        return None


def realtime_session(screen, tools, folder):
    """One run of ./launcher on its own, as a student starts it: waits 10 s at
    the first prompt, goes through both introduction pages to the menu, and
    chooses a lesson."""
    with tempfile.TemporaryDirectory() as scratch:
        trace_path = os.path.join(scratch, "trace")
        env = traced(clean_environment(), tools.shim, trace_path)
        host, exec_ns = screen.start(tools.stamper, [os.path.join(folder, "launcher")], env, folder)
        if exec_ns is None:
            raise SessionFailed("./launcher did not start: " + screen.diagnosis())
        log = TraceLog(trace_path)
        running = lambda: alive(host)
        try:
            if log.wait_for(is_request(IDLE), START_TIMEOUT, running) is None:
                raise SessionFailed("never waited at the first prompt: " + screen.diagnosis())
            idle = measure_idle(host, screen.output_count)
            for screen_name in ("page 1", "page 2", "menu"):
                pressed = screen.press("space")
                if log.wait_for(is_request(IDLE, pressed), PAGE_TIMEOUT, running) is None:
                    raise SessionFailed(f"the {screen_name} never waited for a key: " + screen.diagnosis())
            time.sleep(SETTLE_SECONDS)
            bytes_to_menu = screen.output_count()
            pressed = screen.press("b")
            shown = screen.shown_after(pressed, log, 2)
            time.sleep(SETTLE_SECONDS)
            memory = family_memory(host)
            log.read()
            first_picture = screen.first_picture(log, host)
        finally:
            screen.stop(host)
    if shown is None or first_picture is None:
        raise SessionFailed("the screen never showed the echo or the flask: " + screen.diagnosis())
    if wrong_form := screen.check_form():
        raise SessionFailed(wrong_form)
    idle_output = idle.pop("idle_output")
    figures = dict(memory, **idle, start_up=(first_picture - exec_ns) / 1e6,
                   key_to_screen=(shown - pressed) / 1e6, pauses=pauses(log))
    if bytes_to_menu is not None:
        figures.update(bytes_to_menu=bytes_to_menu / 1024, idle_bytes=idle_output)
    return figures
