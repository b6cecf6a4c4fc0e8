#!/bin/sh
# Runs a test program as a developer runs it by hand (none of the test runner's settings,
# no proxy in the environment) inside a network namespace that has only the loopback
# device, with a /tmp of its own (X servers of other namespaces keep their lock files and
# sockets there), under strace. Fails when the program tried to reach any address off the
# machine (a connection or a datagram; DNS queries included) or failed itself.
# Usage: stays_on_machine.sh <command> [arguments]
if [ "${CORVA_LOOPBACK_ONLY:-}" != 1 ]; then
  if ! command -v strace >/dev/null 2>&1; then
    echo "SKIPPED: strace is not installed (scripts/install-deps --test)"
    exit 77
  fi
  # Namespaces of root's, else ones in a user namespace of our own.
  for flags in -nm -rnm; do
    if unshare $flags true 2>/dev/null; then exec env CORVA_LOOPBACK_ONLY=1 unshare $flags sh "$0" "$@"; fi
  done
  echo "SKIPPED: no network namespace can be made here"
  exit 77
fi

ip link set lo up || exit 1
mount -t tmpfs tmpfs /tmp || exit 1
unset https_proxy HTTPS_PROXY http_proxy HTTP_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
# The leak check cannot run under strace; the programs' own tests make it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
trace=$(mktemp) || exit 1
strace -f --seccomp-bpf -qq -e trace=connect,sendto,sendmsg,sendmmsg -o "$trace" "$@" >"$trace.out" 2>&1
status=$?
# Every IPv4 or IPv6 address a call named that is not a loopback one.
grep -E 'inet_addr\("|inet_pton\(AF_INET6' "$trace" |
  grep -vE 'inet_addr\("127\.|inet_pton\(AF_INET6, "(::1|::ffff:127\.[0-9.]+)"' >"$trace.off"
off=$(wc -l <"$trace.off")
if [ "$status" -ne 0 ]; then
  echo "the program failed (status $status):"
  tail -n 40 "$trace.out"
elif [ "$off" -ne 0 ]; then
  echo "the program tried to reach $off address(es) off the machine:"
  head -n 10 "$trace.off"
else
  tail -n 1 "$trace.out"
  echo "no address off the machine was tried"
fi
rm -f "$trace" "$trace.out" "$trace.off"
[ "$status" -eq 0 ] && [ "$off" -eq 0 ]
