#!/usr/bin/env bash
# Runs a command against a private PulseAudio server whose only sound card is a null sink
# ("korvatelis_air"): what is played into the sink comes out of its monitor, and out of the default
# input "korvatelis_air_input", a plain source fed by the monitor (Qt Multimedia lists no monitors).
# The server is started for the command and ended after it. Where PulseAudio cannot run, says so and
# exits 77 (ctest's skip), unless KORVATELIS_REQUIRE_LIVE_AUDIO=1, where that is a failure.
set -uo pipefail

skip() {
  if [ "${KORVATELIS_REQUIRE_LIVE_AUDIO:-0}" = 1 ]; then
    echo "FAILED: $1; the live audio test is required on this machine (KORVATELIS_REQUIRE_LIVE_AUDIO=1)" >&2
    exit 1
  fi
  echo "SKIPPED: the live audio test did not run: $1" >&2
  exit 77
}

for program in pulseaudio pactl paplay; do
  command -v "$program" >/dev/null || skip "$program is not installed (apt-get install pulseaudio pulseaudio-utils)"
done

runtime=$(mktemp -d "${TMPDIR:-/tmp}/korvatelis-pulse.XXXXXX")
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT

# A home and runtime folder of its own, so neither a person's session nor another run is touched.
export HOME=$runtime XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime/config
export PULSE_SERVER=unix:$runtime/native
unset DBUS_SESSION_BUS_ADDRESS

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes --log-target=stderr \
  -L "module-null-sink sink_name=korvatelis_air sink_properties=device.description=Korvatelis-Air" \
  -L "module-remap-source master=korvatelis_air.monitor source_name=korvatelis_air_input source_properties=device.description=Korvatelis-Air-Input" \
  -L "module-native-protocol-unix socket=$runtime/native auth-anonymous=1" \
  2>"$runtime/server.log" &
server_pid=$!

for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  reason=$(grep -m1 '^E:' "$runtime/server.log")
  skip "PulseAudio did not start${reason:+ ($reason)}"
fi
pactl set-default-source korvatelis_air_input || skip "the null sink cannot feed the default input"

"$@"
