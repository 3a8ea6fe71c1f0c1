# Two web servers behind HAProxy, as docs/web-resume.md sets them up: cookie
# stickiness sends each page to one server, and a connection cut at HAProxy
# comes back, with the page's cookie and secret, to the same run on the same
# server, which takes the keys from where they stopped. When one server dies
# for good, its page is sent to the other, which says the lesson must start again.
source "$E2E_LIB"

/usr/bin/python3 -c 'import websockets' 2>/dev/null || fail "python3-websockets is not installed"
if ! command -v haproxy >/dev/null; then
  echo "SKIP: haproxy is not installed (apt-get install haproxy)"
  exit 0
fi

token=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
for name in one two; do
  mkdir "$name" && cd "$name"
  cp "$KEY_LOG" ./key-log
  web_program=./key-log start_web_server --token "$token"
  echo "$server_pid" >server.pid
  pids+=("$server_pid")
  port=${url#http://127.0.0.1:}
  eval "${name}_port=${port%%/*}"
  cd ..
done

# A free port for HAProxy: the kernel picks one, and HAProxy takes it straight after.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# shellcheck disable=SC2154 # set above
cat >haproxy.cfg <<EOF_CONFIG
global
    stats socket $PWD/haproxy.sock mode 600 level admin

defaults
    mode http
    timeout connect 5s
    timeout client 60s
    timeout server 60s
    timeout tunnel 1h

frontend lessons
    bind 127.0.0.1:$port
    default_backend consoles

backend consoles
    balance roundrobin
    cookie lessons-server insert indirect nocache httponly
    option redispatch
    retries 2
    server one 127.0.0.1:$one_port cookie one check inter 1s
    server two 127.0.0.1:$two_port cookie two check inter 1s
EOF_CONFIG
haproxy -f haproxy.cfg -db >haproxy.out 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -S haproxy.sock ] && break
  sleep 0.05
done
[ -S haproxy.sock ] || fail "HAProxy did not start: $(cat haproxy.out)"

/usr/bin/python3 -B "$(dirname "$E2E_LIB")/web_balancer.py" "http://127.0.0.1:$port/?token=$token" \
  haproxy.sock one two ||
  fail "the balancer test failed; logs: $(tail -n 8 haproxy.out one/server.err two/server.err)"
# The first server was killed; the second stops as Ctrl+C stops it.
wait "${pids[0]}" 2>/dev/null || true
server_pid=${pids[1]}
cd two
stop_web_server
