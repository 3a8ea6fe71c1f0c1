"""The figures of the whole-process benchmark, their goals, and the table."""

import statistics
from dataclasses import dataclass, field

TICK_MS = 65536 / 1193180 * 1000

HEADLESS = "headless"
TEXT_CELLS = "terminal text 80×25"
SEXTANTS = "terminal sextants 160×50"
HALF_BLOCKS = "terminal half blocks 320×100"
SIXEL = "terminal sixel"
WINDOW = "window"
COLUMNS = [HEADLESS, TEXT_CELLS, SEXTANTS, HALF_BLOCKS, SIXEL, WINDOW]
TERMINALS = [TEXT_CELLS, SEXTANTS, HALF_BLOCKS, SIXEL]


@dataclass
class Figure:
    key: str
    title: str
    goal_text: str
    goals: dict  # column -> the most the figure may be
    digits: int = 1
    judged_by_worst: bool = False  # else by the median
    not_measured: dict = field(default_factory=dict)  # column -> why the figure does not apply


VIRTUAL_CLOCK = "virtual clock"
NO_TERMINAL = "no terminal"
FIGURES = [
    Figure("idle_cpu", "idle CPU, % of one core", "≤ 0.01 terminal, ≤ 0.05 window",
           dict({column: 0.01 for column in TERMINALS}, **{WINDOW: 0.05}), digits=3,
           not_measured={HEADLESS: "never waits"}),
    Figure("idle_wakes", "wake-ups per second while idle, host + program", "0 terminal, ≤ 2 window",
           dict({column: 0.0 for column in TERMINALS}, **{WINDOW: 2.0}), digits=2,
           not_measured={HEADLESS: "never waits"}),
    Figure("idle_wakes_host", "wake-ups per second while idle, host", "(no goal)", {}, digits=2,
           not_measured={HEADLESS: "never waits"}),
    Figure("idle_wakes_program", "wake-ups per second while idle, program", "(no goal)", {},
           digits=2, not_measured={HEADLESS: "never waits"}),
    Figure("pause_median", "pause accuracy, median ms outside its tick window", "≤ 0.3",
           {column: 0.3 for column in COLUMNS if column != HEADLESS}, digits=2,
           not_measured={HEADLESS: VIRTUAL_CLOCK}),
    Figure("pause_error", "pause accuracy, worst ms outside its tick window", "≤ 2",
           {column: 2.0 for column in COLUMNS if column != HEADLESS}, digits=2, judged_by_worst=True,
           not_measured={HEADLESS: VIRTUAL_CLOCK}),
    Figure("key_to_screen", "key to screen, ms", "≤ 2 terminal, ≤ 16.7 window",
           dict({column: 2.0 for column in TERMINALS}, **{WINDOW: 16.7}), digits=2,
           not_measured={HEADLESS: VIRTUAL_CLOCK}),
    Figure("start_up", "start-up to the first flask pixel, ms", "≤ 20 headless and terminal, ≤ 100 window",
           dict({column: 20.0 for column in COLUMNS}, **{WINDOW: 100.0})),
    Figure("whole_run", "whole run, headless, ms", "≤ 50", {HEADLESS: 50.0},
           not_measured={column: "headless only" for column in COLUMNS if column != HEADLESS}),
    Figure("type_ahead_run", "whole run with 100 000 keys typed ahead, headless, ms", "≤ 50",
           {HEADLESS: 50.0},
           not_measured={column: "headless only" for column in COLUMNS if column != HEADLESS}),
    Figure("type_ahead_lost", "keys of the 100 000 lost", "0", {HEADLESS: 0}, digits=0,
           not_measured={column: "headless only" for column in COLUMNS if column != HEADLESS}),
    Figure("bytes_to_menu", "terminal bytes, start to menu, KB", "≤ 24 text, ≤ 160 sixel",
           {TEXT_CELLS: 24.0, SIXEL: 160.0},
           not_measured={HEADLESS: NO_TERMINAL, WINDOW: NO_TERMINAL}),
    Figure("idle_bytes", "terminal bytes while idle 10 s", "0", {column: 0 for column in TERMINALS},
           digits=0, not_measured={HEADLESS: NO_TERMINAL, WINDOW: NO_TERMINAL}),
    Figure("memory", "memory, peak RSS host + program, MB", "≤ 8 headless and terminal, ≤ 40 window",
           dict({column: 8.0 for column in COLUMNS}, **{WINDOW: 40.0})),
    Figure("memory_pss", "memory, PSS host + program at the end, MB", "(no goal)", {},
           not_measured={HEADLESS: "ended by then"}),
]


def pause_error_ms(ticks, wall_ns):
    """How far a pause fell outside its window of ticks - 1 to ticks tick periods; 0 inside."""
    wall = wall_ns / 1e6
    return max(0.0, (ticks - 1) * TICK_MS - wall, wall - ticks * TICK_MS)


def with_pause_error(figures):
    if "pauses" in figures and figures["pauses"]:
        errors = [pause_error_ms(t, w) for t, w in figures["pauses"]]
        figures["pause_error"] = max(errors)
        figures["pause_median"] = statistics.median(errors)
    return figures


def cell(values, digits):
    if not values:
        return None
    median = statistics.median(values)
    if len(values) == 1:
        return f"{median:.{digits}f}"
    return f"{median:.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})"


def markdown_table(header, rows):
    widths = [max(len(str(row[i])) for row in [header] + rows) for i in range(len(header))]
    line = lambda row: "| " + " | ".join(str(v).ljust(w) for v, w in zip(row, widths)) + " |"
    return "\n".join([line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
                     + [line(row) for row in rows])


def figures_table(results, failures):
    """results: column -> list of figure dicts, one per run; failures: column -> reason."""
    header = ["figure", "goal"] + COLUMNS
    rows = []
    for figure in FIGURES:
        row = [figure.title, figure.goal_text]
        for column in COLUMNS:
            values = [run[figure.key] for run in results.get(column, []) if figure.key in run]
            if column in figure.not_measured:
                row.append("— " + figure.not_measured[column])
            elif values:
                row.append(cell(values, figure.digits))
            else:
                row.append("n/a")
        rows.append(row)
    notes = [f"n/a in {column}: {reason}" for column, reason in failures.items()]
    return markdown_table(header, rows), notes


def misses(results):
    """Each goal missed, with the figure that missed it."""
    found = []
    for figure in FIGURES:
        for column, limit in figure.goals.items():
            values = [run[figure.key] for run in results.get(column, []) if figure.key in run]
            if not values:
                continue
            judged = max(values) if figure.judged_by_worst else statistics.median(values)
            if judged > limit:
                how = "worst" if figure.judged_by_worst else "median"
                found.append(f"{figure.title}, {column}: {how} {judged:.{figure.digits}f}, goal ≤ {limit:g}")
    return found


def pauses_table(results):
    """Each of the six pauses: its tick window and the measured wall times."""
    header = ["pause", "ticks", "window, ms"] + [c for c in COLUMNS if c != HEADLESS]
    rows = []
    for index in range(6):
        ticks = None
        row = []
        for column in header[3:]:
            walls = [run["pauses"][index][1] / 1e6 for run in results.get(column, [])
                     if len(run.get("pauses", [])) > index]
            ticks = ticks or next((run["pauses"][index][0] for run in results.get(column, [])
                                   if len(run.get("pauses", [])) > index), None)
            row.append(cell(walls, 1) or "n/a")
        if ticks is None:
            continue
        window = f"{(ticks - 1) * TICK_MS:.1f}–{ticks * TICK_MS:.1f}"
        rows.append([str(index + 1), str(ticks), window] + row)
    return markdown_table(header, rows)
