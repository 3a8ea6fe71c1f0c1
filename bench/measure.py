"""The whole-process benchmark: runs the launcher on every backend that can run
here, several times each, and prints the figures side by side.

usage: measure.py BUILD_DIR LESSON_FOLDER [RUNS]"""

import os
import platform
import sys
import tempfile

import figures
import sessions
from figures import COLUMNS, HALF_BLOCKS, HEADLESS, SEXTANTS, SIXEL, TEXT_CELLS, WINDOW
from x_display import VirtualDisplay, xvfb_installed

TERMINAL_FORMS = {
    TEXT_CELLS: (80, 25, False),
    SEXTANTS: (160, 50, False, "sextants"),
    HALF_BLOCKS: (320, 100, False),
    SIXEL: (80, 25, True),
}


def machine():
    model = "unknown CPU"
    with open("/proc/cpuinfo") as file:
        for line in file:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return f"{os.cpu_count()} cores, {model}, Linux {platform.release()}"


def run_column(column, tools, folder, display, scratch):
    if column == HEADLESS:
        return sessions.headless_figures(tools, folder)
    if column == WINDOW:
        screen = sessions.WindowScreen(display, scratch)
    else:
        screen = sessions.TerminalScreen(*TERMINAL_FORMS[column])
    return figures.with_pause_error(sessions.realtime_session(screen, tools, folder))


def main():
    build, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    tools = sessions.Tools(console=os.path.join(build, "bin", "console"),
                           shim=os.path.join(build, "bench", "bench_trace.so"),
                           stamper=os.path.join(build, "bench", "exec_stamped"))
    results = {column: [] for column in COLUMNS}
    failures = {}
    display = VirtualDisplay()
    display_name = display.start() if xvfb_installed() else None
    if display_name is None:
        failures[WINDOW] = "Xvfb is not installed" if not xvfb_installed() else "Xvfb did not start"
    try:
        with tempfile.TemporaryDirectory() as scratch:
            for run in range(1, runs + 1):
                for column in COLUMNS:
                    if column in failures:
                        continue
                    print(f"run {run} of {runs}: {column}", file=sys.stderr, flush=True)
                    try:
                        results[column].append(run_column(column, tools, folder, display_name, scratch))
                    except sessions.SessionFailed as failure:
                        failures[column] = str(failure)
    finally:
        display.stop()

    table, notes = figures.figures_table(results, failures)
    print(f"Machine: {machine()}")
    print(f"Each figure: median (minimum–maximum) of {runs} runs.\n")
    print(table)
    for note in notes:
        print(f"\n{note}")
    print("\nThe six pauses, wall time in ms:\n")
    print(figures.pauses_table(results))
    missed = figures.misses(results)
    print("\nGoals missed:" if missed else "\nEvery goal met.")
    for miss in missed:
        print(f"- {miss}")


if __name__ == "__main__":
    main()
