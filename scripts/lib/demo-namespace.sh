# Runs inside the demo's private network namespace (tests/support/private-network):
# loopback slowed, the web server for the payload and the start page, then the
# program. Arguments: the folder to serve, the loopback rate.
set -eu
# tc lives in /usr/sbin, which a normal user's PATH leaves out.
PATH="$PATH:/usr/sbin:/sbin" tc qdisc add dev lo root tbf rate "$2" burst 256kb latency 100ms 2>/dev/null ||
  echo "(loopback could not be slowed down: the download will be quick)"
busybox httpd -f -p 127.0.0.1:8080 -h "$1" &
server=$!
# Ctrl+C reaches the program, which saves and ends; the shell only waits for it.
trap : INT
status=0
# The program runs without the namespace's capabilities: WebKit's sandbox, which
# shows the start page, refuses to start with them.
setpriv --ambient-caps=-all --inh-caps=-all build/quillow || status=$?
kill "$server" 2>/dev/null || true
exit "$status"
