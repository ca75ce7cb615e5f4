#!/usr/bin/env bash
# A PostgreSQL 15 server of the test run's own: start DIR | stop DIR.
# The data and the socket live in DIR; the server listens on no network port.
# PostgreSQL refuses to run as root, so as root the server runs as an
# unprivileged system user made for it.
set -euo pipefail
action=$1
dir=$2
bin=/usr/lib/postgresql/15/bin
runas=()
if [ "$(id -u)" -eq 0 ]; then
  user=tavrisk-pgtest
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  runas=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups --)
fi
case "$action" in
start)
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${runas[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  [ ${#runas[@]} -gt 0 ] && chown "$user": "$dir"
  chmod 700 "$dir"
  cd "$dir"
  "${runas[@]}" "$bin/initdb" -D "$dir/data" -U tavrisk --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log"; exit 1; }
  # Every local user is trusted but "desk", who logs in with the password
  # "desk-password" (the tests of a desk's password file).
  hba="$dir/data/pg_hba.conf"
  { echo "local all desk scram-sha-256"; cat "$hba"; } >"$hba.new"
  mv "$hba.new" "$hba"
  [ ${#runas[@]} -gt 0 ] && chown "$user": "$hba"
  # A server for tests: nothing it holds must outlive a crash.
  "${runas[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
    >/dev/null || { cat "$dir/server.log"; exit 1; }
  "${runas[@]}" "$bin/psql" -X -q -h "$dir" -U tavrisk -d postgres \
    -c "CREATE ROLE desk LOGIN PASSWORD 'desk-password'" >/dev/null
  echo "test server running, socket in $dir"
  ;;
stop)
  if [ -f "$dir/data/postmaster.pid" ]; then
    cd /
    "${runas[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
