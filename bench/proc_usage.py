"""CPU time and peak memory of processes, read from /proc."""

import os


def children(pid):
    """The direct children of a process."""
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as file:
                found += [int(child) for child in file.read().split()]
    except OSError:
        pass
    return found


def _schedstat_ns(pid, field):
    """A field of the scheduler's count of each thread, summed over a process."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as file:
                total += int(file.read().split()[field])
    except OSError:
        pass
    return total


def cpu_ns(pid):
    """Time on a CPU of all the threads of a process, in nanoseconds (the
    scheduler's own count; utime and stime only count 10 ms ticks)."""
    return _schedstat_ns(pid, 0)


def run_queue_ns(pid):
    """Time all the threads of a process were ready to run but waited for a CPU,
    in nanoseconds: what a busy machine, not the process, adds to its times."""
    return _schedstat_ns(pid, 1)


def voluntary_switches(pid):
    """How many times the threads of a process have given up the CPU to wait:
    its wake-ups, as each wait ends with one."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            total += _field_kb(f"/proc/{pid}/task/{task}/status", "voluntary_ctxt_switches")
    except OSError:
        pass
    return total


def _field_kb(path, name):
    try:
        with open(path) as file:
            for line in file:
                if line.startswith(name + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def peak_rss_kb(pid):
    """VmHWM, the largest resident set the process has had, in KB."""
    return _field_kb(f"/proc/{pid}/status", "VmHWM")


def rss_kb(pid):
    """VmRSS, the resident set of the process now, in KB."""
    return _field_kb(f"/proc/{pid}/status", "VmRSS")


def pss_kb(pid):
    """The process's proportional share of memory now, in KB: each page shared
    with other processes counts as its share only."""
    return _field_kb(f"/proc/{pid}/smaps_rollup", "Pss")


def family(pid):
    """A process and its children: the host and the program it runs."""
    return [pid] + children(pid)


def descendants(pid):
    """A process and all that descend from it: a web server's runs, their hosts
    and programs."""
    found, todo = [], [pid]
    while todo:
        process = todo.pop()
        found.append(process)
        todo += children(process)
    return found
