# A terminal that stops reading: the console still ends at once on SIGTERM, and
# the modes are put back.
source "$E2E_LIB"
make_lesson_folder

python3 - "$CONSOLE" <<'EOF_PY' || fail "the console did not end on SIGTERM while its output was stalled"
import fcntl, os, select, signal, struct, sys, termios, time

console = sys.argv[1]
master, slave = os.openpty()
# Half blocks at this size: every frame is large, so the pty fills at once.
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 110, 330, 0, 0))
before = termios.tcgetattr(slave)
pid = os.fork()
if pid == 0:
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    for fd in (0, 1, 2):
        os.dup2(slave, fd)
    os.execv(console, [console, "--terminal", "./launcher"])

# Read until the picture starts, answering nothing, then stop reading.
seen = b""
deadline = time.monotonic() + 20
while b"\x1b[?1049h" not in seen:
    assert time.monotonic() < deadline, "the alternate screen never came on"
    if select.select([master], [], [], 0.1)[0]:
        seen += os.read(master, 65536)
time.sleep(2)  # the title screen draws into the full pty meanwhile

os.kill(pid, signal.SIGTERM)
deadline = time.monotonic() + 5
while time.monotonic() < deadline:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    time.sleep(0.02)
else:
    os.kill(pid, signal.SIGKILL)
    sys.exit("still running 5 s after SIGTERM")
assert os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGTERM, status
assert termios.tcgetattr(slave) == before, "terminal modes changed"
EOF_PY
