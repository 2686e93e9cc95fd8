#!/usr/bin/env bash
# A private PostgreSQL server for the tests: initdb into a temporary folder, listening only on a
# Unix socket in that folder (no TCP port), trusted local connections.
#   scripts/pg-test-server.sh start STATE   writes to STATE either "conninfo <string>" or
#                                           "skip <reason>" (no server binaries here)
#   scripts/pg-test-server.sh stop STATE    stops the server and removes its folder
# As root the server runs as the unprivileged user "nobody" (PostgreSQL refuses root).
set -euo pipefail

cmd=${1:?start or stop}
state=${2:?state file}

bindir=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r) ""; do
  if [ -n "$d" ] && [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bindir=$d; break; fi
done
if [ -z "$bindir" ] && command -v initdb >/dev/null 2>&1 && command -v pg_ctl >/dev/null 2>&1; then
  bindir=$(dirname "$(command -v initdb)")
fi

as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

case "$cmd" in
  start)
    if [ -s "$state" ] && grep -q '^conninfo ' "$state"; then "$0" stop "$state" || true; fi
    if [ -z "$bindir" ]; then
      echo "skip PostgreSQL server binaries (initdb, pg_ctl) not found; install the postgresql package" >"$state"
      echo "PostgreSQL server binaries not found: the PostgreSQL tests will be skipped"
      exit 0
    fi
    dir=$(mktemp -d /tmp/lumo-pg-XXXXXX)
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown nobody "$dir"
    as_server "$bindir/initdb" -D "$dir/data" -U lumo --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log"; rm -rf "$dir"; exit 1; }
    as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" start >/dev/null ||
      { cat "$dir/server.log"; rm -rf "$dir"; exit 1; }
    echo "conninfo host=$dir port=5432 user=lumo dbname=postgres" >"$state"
    echo "PostgreSQL test server in $dir"
    ;;
  stop)
    [ -f "$state" ] || exit 0
    line=$(cat "$state")
    rm -f "$state"
    case "$line" in
      conninfo*)
        dir=$(sed -n 's/^conninfo host=\([^ ]*\) .*/\1/p' <<<"$line")
        case "$dir" in /tmp/lumo-pg-*) ;; *) echo "unexpected server folder '$dir'" >&2; exit 1 ;; esac
        as_server "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
        rm -rf "$dir"
        ;;
    esac
    ;;
  *) echo "usage: $0 start|stop STATE" >&2; exit 2 ;;
esac
