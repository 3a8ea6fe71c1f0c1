# The class records' CSV, read back by Python's csv module: names with quotes,
# commas, formulas and code page 437 letters come back as typed, and no cell
# starts a formula; LibreOffice Calc, where it is installed, reads the same cells.
source "$E2E_LIB"

# Code page 437 bytes: 0x8E Ä, 0x99 Ö, 0x9A Ü, 0xA5 Ñ, 0xE1 ß; the last name has 25 characters.
printf '%b\n' 'O"BRIEN, \x8eNNA' '=CMD|'"'"' /C CALC'"'"'!A0' '+SUM(A1)' '-2+3' '@ME' \
  'M\x99LLER \x9aLI' 'PE\xa5A, JOS\xe1' 'ABCDEFGHIJKLMNOPQRSTUVWXY' >names
"$RECORDS_TOOL" add state lab-1 <names || fail "the rows were not added"
"$RECORDS_TOOL" add state lab-1 <names || fail "the rows were not added again"
"$RECORDS_TOOL" csv state >records.csv || fail "no CSV"
"$RECORDS_TOOL" table state >records.table || fail "no table"

python3 - records.csv <<'EOF_PYTHON' || fail "the CSV does not read back"
import csv, sys
raw = open(sys.argv[1], "rb").read()
assert raw.startswith(b"\xef\xbb\xbf"), "no byte order mark"
assert raw.endswith(b"\r\n") and raw.count(b"\n") == raw.count(b"\r\n"), "not CR LF lines"
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline="")))
header, rows = rows[0], rows[1:]
assert header[3] == "name" and header[6] == "lesson", header
names = [row[3] for row in rows]
want = ['O"BRIEN, ÄNNA', "'=CMD|' /C CALC'!A0", "'+SUM(A1)", "'-2+3", "'@ME", "MÖLLER ÜLI",
        "PEÑA, JOSß", "ABCDEFGHIJKLMNOPQRSTUVWXY"]
assert names == want, names
for row in rows:
    assert len(row) == len(header), row
    assert row[1:3] != ["", ""] and row[4] == "2026-12-24" and row[5] == "Osmosis", row
    assert row[6] == "B" and row[7] == "TELSIR.KVX" and row[8] == "45258.60641311453", row
    assert all(not cell[:1] in ("=", "+", "-", "@") for cell in row), row
EOF_PYTHON

# LibreOffice Calc, where Debian's libreoffice-calc-nogui is installed, reads
# the same cells: the names as text, as typed, the moments and days as dates,
# the run and start time as numbers.
if command -v soffice >/dev/null; then
  HOME=$PWD timeout 120 soffice --headless --infilter=CSV:44,34,76,1 --convert-to fods \
    records.csv >soffice.out 2>&1 || fail "LibreOffice did not convert the CSV: $(cat soffice.out)"
  python3 - records.csv records.fods <<'EOF_PYTHON' || fail "LibreOffice reads other cells"
import csv, sys
import xml.etree.ElementTree as ET
TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline="")))
read = []
for row in ET.parse(sys.argv[2]).iter(TABLE + "table-row"):
    cells = []
    for cell in row.findall(TABLE + "table-cell")[:len(rows[0])]:
        text = "".join(part.text or "" for part in cell.findall(TEXT + "p"))
        cells.append((cell.get(OFFICE + "value-type"), cell.get(OFFICE + "value"), text))
    read.append(cells + [(None, None, "")] * (len(rows[0]) - len(cells)))
assert len(read) >= len(rows), read
for want, got in zip(rows[1:], read[1:]):
    assert [cell[2] for cell in got][3:8] == want[3:8], (want, got)
    assert [cell[0] for cell in got][:9] == ["date", "string", "float", "string", "date", "string",
                                            "string", "string", "float"], got
    assert abs(float(got[8][1]) - float(want[8])) < 1e-9 and got[2][1] == want[2], (want, got)
EOF_PYTHON
else
  echo "skipped: LibreOffice Calc (Debian's libreoffice-calc-nogui) is not installed"
fi

grep -q 'MÖLLER ÜLI' records.table || fail "the table does not show the name in Unicode"
[ "$(wc -l <records.table)" -eq 9 ] || fail "the table has not one line a record: $(cat records.table)"
[ "$(stat -c %a state/class-records.sqlite)" = 600 ] || fail "the database is readable by others"

# A writer killed with SIGKILL after its commit: the row is in the file.
mkfifo names.pipe
"$RECORDS_TOOL" add killed lab-2 <names.pipe &
writer=$!
exec 3>names.pipe
echo 'KILLED AFTER COMMIT' >&3
for _ in $(seq 100); do
  grep -q 'KILLED AFTER COMMIT' <("$RECORDS_TOOL" csv killed 2>/dev/null) && break
  sleep 0.1
done
kill -9 "$writer"
wait "$writer" 2>/dev/null || true
exec 3>&-
"$RECORDS_TOOL" csv killed | grep -q 'KILLED AFTER COMMIT' || fail "the committed row did not outlive SIGKILL"
