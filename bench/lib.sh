# Shell shared by the benchmarks (bench/run, bench/swarm), sourced from the
# top of the source tree.
. scripts/lib/packages.sh

# enter_private_network PACKAGES TARGETS SCRIPT [ARGS...]: outside, installs
# the packages, builds the targets and runs SCRIPT ARGS again in a private
# network namespace with only loopback up; inside, returns, and stops the
# script unless loopback is all there is.
enter_private_network() {
  if [ "${QUILLOW_BENCH_INSIDE:-}" != 1 ]; then
    install_packages $BUILD_PACKAGES $1 iproute2 util-linux
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --target $2
    shift 2
    export QUILLOW_BENCH_INSIDE=1
    exec unshare -n sh -c 'ip link set lo up && exec "$@"' bench "$@"
  fi
  # Nothing here may reach another machine: stop unless loopback is all there is.
  if [ "$(tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d ' ')" != lo ]; then
    echo "$3: not in a private network namespace with loopback only" >&2
    exit 1
  fi
}

# start_nginx DIR ROOT [LOG]: nginx in the background (its pid in NGINX_PID),
# its files in DIR, serving the folder ROOT on 127.0.0.1:8090; with LOG, a
# line for each request in it: the client's address and the bytes sent for
# it, headers included.
# Returns once it answers.
start_nginx() {
  if [ -n "${3:-}" ]; then
    access="log_format sent '\$remote_addr \$bytes_sent'; access_log $3 sent;"
  else
    access="access_log off;"
  fi
  cat > "$1/nginx.conf" <<CONF
daemon off;
pid $1/nginx.pid;
error_log $1/error.log;
events {}
http {
  $access
  sendfile on;
  client_body_temp_path $1;
  proxy_temp_path $1;
  fastcgi_temp_path $1;
  uwsgi_temp_path $1;
  scgi_temp_path $1;
  server { listen 127.0.0.1:8090; root $2; }
}
CONF
  nginx -p "$1" -c "$1/nginx.conf" & NGINX_PID=$!
  for i in $(seq 50); do curl -s -o /dev/null http://127.0.0.1:8090/ && return; sleep 0.1; done
  echo "nginx did not start" >&2
  exit 1
}

stop_nginx() {
  [ -z "${NGINX_PID:-}" ] || { kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" || true; }
  NGINX_PID=""
}
