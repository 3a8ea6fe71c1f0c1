# The class records in PostgreSQL: a real server in this folder, on a Unix
# socket, run as an unprivileged user; two servers' writers give one list, and
# rows that meet the database away are written when it is back; two web
# servers write the records of lessons through the launcher to it, a
# lesson goes on while it is away, and the teacher's download waits on it off
# the server's loop.
source "$E2E_LIB"

initdb=$(ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$initdb" ]; then
  echo "skipped: PostgreSQL's server (Debian's postgresql) is not installed"
  exit 0
fi
bin=$(dirname "$initdb")
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

chmod 755 .
mkdir -p pg/socket
echo 'class-secret' >password
cp password pg/password
chown -R 65534:65534 pg
as_nobody "$bin/initdb" -D pg/data -U lessons --auth-local=scram-sha-256 --auth-host=reject \
  --pwfile=pg/password -E UTF8 --no-locale >pg/initdb.log 2>&1 || fail "initdb: $(cat pg/initdb.log)"
# The server gets none of the test's descriptors: the writer below reads to the end of a pipe.
start_database() {
  as_nobody "$bin/pg_ctl" -D pg/data -l pg/server.log -w -t 60 \
    -o "-k $PWD/pg/socket -c listen_addresses=''" start >/dev/null 3>&- || fail "pg_ctl: $(cat pg/server.log)"
}
stop_database() { as_nobody "$bin/pg_ctl" -D pg/data -m fast -w stop >/dev/null 2>&1 || true; }
trap stop_database EXIT
start_database
url="postgresql:///postgres?host=$PWD/pg/socket&user=lessons"

# Two servers write at once; each row comes once, though each writes its names twice.
printf '%s\n' 'ANNA LIND' 'ANNA LIND' 'BORIS KEEN' >lab-1.names
printf '%s\n' 'CARLA MOSS' 'CARLA MOSS' >lab-2.names
"$RECORDS_TOOL" add "$url" lab-1 password <lab-1.names &
first=$!
"$RECORDS_TOOL" add "$url" lab-2 password <lab-2.names || fail "lab-2 did not write"
wait "$first" || fail "lab-1 did not write"
"$RECORDS_TOOL" add "$url" lab-1 password <lab-1.names || fail "lab-1 did not write again"
"$RECORDS_TOOL" csv "$url" password >records.csv || fail "no list"
python3 - records.csv <<'EOF_PYTHON' || fail "the list is not both servers' rows: $(cat records.csv)"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], encoding="utf-8-sig", newline="")))
got = sorted((row["server"], row["run"], row["name"]) for row in rows)
assert got == [("lab-1", "1", "ANNA LIND"), ("lab-1", "2", "ANNA LIND"), ("lab-1", "3", "BORIS KEEN"),
               ("lab-2", "1", "CARLA MOSS"), ("lab-2", "2", "CARLA MOSS")], got
EOF_PYTHON

# A wrong password and a password in the URL: one line each, and no list.
echo wrong >wrong
status=0
"$RECORDS_TOOL" csv "$url" wrong >/dev/null 2>refused || status=$?
[ "$status" -eq 1 ] && [ "$(wc -l <refused)" -eq 1 ] || fail "a wrong password gave: $(cat refused)"
status=0
"$RECORDS_TOOL" csv "postgresql://lessons:class-secret@/postgres?host=$PWD/pg/socket" \
  >/dev/null 2>refused || status=$?
grep -q 'may not hold the password' refused || fail "a password in the URL gave: $(cat refused)"

# The database goes away while a server writes, and comes back: every row is there.
mkfifo names
"$RECORDS_TOOL" add "$url" lab-3 password <names 2>writer.log &
writer=$!
exec 3>names
echo 'DORA FELL' >&3
for _ in $(seq 100); do
  grep -q 'DORA FELL' <("$RECORDS_TOOL" csv "$url" password) && break
  sleep 0.1
done
stop_database
printf '%s\n' 'EMIL GRAY' 'FRIDA HOLM' >&3
start_database
exec 3>&-
wait "$writer" || fail "the writer did not write its rows: $(cat writer.log)"
"$RECORDS_TOOL" csv "$url" password >after.csv
for name in 'DORA FELL' 'EMIL GRAY' 'FRIDA HOLM'; do
  grep -q "$name" after.csv || fail "$name is missing: $(cat after.csv)"
done
grep -q 'the database is back' writer.log || fail "the writer did not say the database was back: $(cat writer.log)"

# A session that holds the records' table locked, so that each read of it
# waits as on a database that does not answer, until it is ended.
hold_records() {
  printf '%s\n' 'BEGIN;' 'LOCK TABLE class_records;' '\echo held' 'SELECT pg_sleep(300);' |
    PGPASSWORD=class-secret "$bin/psql" -X -q "$url&application_name=holder"
}
release_records() {
  PGPASSWORD=class-secret "$bin/psql" -X -q -o /dev/null "$url" \
    -c "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'holder'"
}

# Two web servers write the records of lessons taken through the launcher to
# the database: their rows in one list. A lesson goes on while the database is
# away, and its row is written once it is back. The teacher's download waits
# on a database that holds it without holding the server.
mkdir lessons
(cd lessons && make_lesson_folder "${ALL_MODULES[@]}")
STOP_DATABASE="$(declare -f as_nobody stop_database); bin=$bin; stop_database" \
  START_DATABASE="$(declare -f as_nobody fail start_database); bin=$bin; start_database" \
  HOLD_RECORDS="$(declare -f hold_records); bin=$bin; url='$url'; hold_records" \
  RELEASE_RECORDS="$(declare -f release_records); bin=$bin; url='$url'; release_records" \
  /usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_records.py" "$server_console" "$PWD/lessons" "$PWD" two,away,held \
  --records-db "$url" --records-password-file "$PWD/password" ||
  fail "the web servers' records in PostgreSQL: $(tail -n 5 ./*/server.err)"
