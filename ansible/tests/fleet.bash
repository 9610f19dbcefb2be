# Simulated terminals for the collection's test and benchmark; sourced.
# Each terminal NAME has its own duvid-sim in $tmp/NAME, on its own
# pseudo-terminal ($tmp/NAME/com5) and HID socket ($tmp/NAME/hid.sock),
# taking its commands from a FIFO that the sourcing script keeps open.
# Needs $sim (the simulator) and $tmp (a folder the caller removes).

declare -A fleet_fd=()
fleet_pids=()
# A device answers within the controller's fixed pauses (100 ms) whatever else
# the machine runs; a simulator starved of the cores by a busy machine does
# not. As root, the simulators run ahead of the other processes.
fleet_nice=()
if [ "$(id -u)" -eq 0 ]; then fleet_nice=(nice -n -5); fi

# fleet_start NAME...: starts a simulator for each terminal, and waits until
# each serves its line and its socket.
fleet_start() {
  local name dir fd try
  for name in "$@"; do
    dir=$tmp/$name
    mkdir "$dir"
    mkfifo "$dir/in"
    "${fleet_nice[@]}" "$sim" --quiet --link "$dir/com5" --hid "$dir/hid.sock" < "$dir/in" > "$dir/out" 2> "$dir/err" &
    fleet_pids+=($!)
    exec {fd}> "$dir/in"
    fleet_fd[$name]=$fd
  done
  for name in "$@"; do
    for ((try = 0; try < 200; try++)); do
      [ -e "$tmp/$name/com5" ] && [ -S "$tmp/$name/hid.sock" ] && break
      sleep 0.05
    done
    if ! [ -S "$tmp/$name/hid.sock" ]; then
      cat "$tmp/$name/err" >&2
      echo "the simulator of $name did not start" >&2
      return 1
    fi
  done
}

# fleet_stop: ends every simulator (for the caller's exit trap).
fleet_stop() {
  local name fd pid
  for name in "${!fleet_fd[@]}"; do
    fd=${fleet_fd[$name]}
    echo quit >&"$fd" 2>/dev/null || true
    exec {fd}>&-
  done
  fleet_fd=()
  for pid in "${fleet_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  fleet_pids=()
}

# sim_command NAME COMMAND...: a command on the simulator's standard input.
sim_command() {
  echo "${*:2}" >&"${fleet_fd[$1]}"
}

# fleet_inventory DUVID NAME...: an inventory (INI) of the terminals, group
# "terminals", each reached locally with its own port and socket.
fleet_inventory() {
  local name
  echo "[terminals]"
  for name in "${@:2}"; do
    echo "$name duvid_port=$tmp/$name/com5 duvid_hid=$tmp/$name/hid.sock"
  done
  echo "[terminals:vars]"
  echo "ansible_connection=local"
  echo "ansible_python_interpreter=/usr/bin/python3"
  echo "duvid_program=$1"
}
