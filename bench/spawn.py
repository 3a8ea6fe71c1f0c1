"""Starting a measured command, noting the moment of its exec."""

import os
import time


def read_stamp(stamp_read):
    stamp = os.read(stamp_read, 64)
    os.close(stamp_read)
    return int(stamp) if stamp else None


def exec_stamped(stamper, argv, env, stamp_write):
    """In a child: replaces it with argv through the stamper, which writes the
    moment just before its own exec of argv to stamp_write. Never returns."""
    try:
        os.set_inheritable(stamp_write, True)
        os.execve(stamper, [stamper, str(stamp_write)] + argv, env)
    finally:
        os._exit(127)


def spawn_stamped(stamper, argv, env, cwd, output_path):
    """(pid, exec ns): runs argv in a session of its own, with stdin from
    /dev/null and stdout and stderr to output_path. exec ns is None when the
    command could not start."""
    stamp_read, stamp_write = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(stamp_read)
            os.setsid()
            null = os.open(os.devnull, os.O_RDONLY)
            out = os.open(output_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.dup2(null, 0)
            os.dup2(out, 1)
            os.dup2(out, 2)
            os.chdir(cwd)
        finally:
            exec_stamped(stamper, argv, env, stamp_write)
    os.close(stamp_write)
    return pid, read_stamp(stamp_read)


def wait_exit(pid, timeout):
    """(exit status, moment of exit as seen here); (None, None) on timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return os.waitstatus_to_exitcode(status), time.monotonic_ns()
        time.sleep(0.0002)
    return None, None
