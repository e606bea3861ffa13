# shellcheck shell=bash
# What scripts/cluster/test and multinode-test share, sourced by both: the test
# jobs (one of each kind that splits), their one-process results, the check of a
# split run against them, and stopping a daemon by its pid file.
# shellcheck source=job.sh
source "$(dirname "${BASH_SOURCE[0]}")/job.sh"

# shellcheck disable=SC2034  # used by the scripts that source this
testjobs_names=(bifurcation density lyapunov search frames)

testjobs_make() {  # DIR CLI: the models and NAME.job of every test job in DIR
  local dir=$1 cli=$2
  mkdir -p "$dir"
  "$cli" make --formula 'x=x*(1+k*(1-x))' --view bifurcation --points 4000 --uf 1000 \
    --region 1.9,3.0,0.0,1.4 --out "$dir/logistic.spz" >/dev/null
  "$cli" make --formula 'x=y+1-a*x^2' --formula 'y=x*b' --const a=1.4 --const b=0.3 \
    --view 2d --region -1.5,1.5,-0.45,0.45 --out "$dir/henon.spz" >/dev/null
  "$cli" make --formula 'x=x*(1+k*(1-x))*(1-m*x)' --const m=0 --view bifurcation --points 300 \
    --uf 200 --out "$dir/cubic.spz" >/dev/null
  printf 'render = logistic.spz --size 1600x1000\nout = bifurcation.png\n' >"$dir/bifurcation.job"
  printf 'render = henon.spz --density --steps 50000000 --orbits 28 --size 1200x800 --supersample 2\nout = density.png\n' \
    >"$dir/density.job"
  printf 'render = cubic.spz --lyapunov-map --con2 m --range2 0,0.3 --size 400x300\nout = lyapunov.png\n' >"$dir/lyapunov.job"
  printf 'search = --kind quadratic2d --count 6 --seed 3 --size 200x150\nout = hits\n' >"$dir/search.job"
  printf 'render = henon.spz --animate b=0.25:0.35 --frames 24 --size 320x200\nout = frames/f.png\n' >"$dir/frames.job"
}

# Reads job NAME: job.sh's job_* and the paths of its results, testjobs_result
# (the split run's) and testjobs_single (the one-process run's, beside it:
# NAME-one.png; NAME-one/ for a search, with NAME-one.json, the lines it
# printed; NAME-one/f-*.png for frames).
testjobs_read() {  # DIR NAME
  job_read "$1/$2.job"
  testjobs_result=$1/$job_out
  if [ "$job_frames" = 1 ]; then
    testjobs_single=$1/$2-one/$(basename "$job_out")
  elif [ "${job_words[0]}" = search ]; then
    testjobs_single=$1/$2-one
  else
    testjobs_single=$1/$2-one.png
  fi
}

testjobs_one() {  # DIR CLI NAME
  testjobs_read "$1" "$3"
  [ "$job_frames" = 0 ] || mkdir -p "$(dirname "$testjobs_single")"
  (cd "$1" && "$2" "${job_words[@]}" --out "$testjobs_single" >"$1/$3-one.json")
}

# Whether the split run's result is the one-process result: the same picture;
# for a search the same hits (files, and the lines printed but for the folder's
# name: JSON holds the split run's); for frames every frame.
testjobs_same() {  # DIR NAME [JSON]
  local frame n=0 one result
  testjobs_read "$1" "$2"
  one=$testjobs_single result=$testjobs_result
  if [ "$job_frames" = 1 ]; then
    for frame in "${one%.*}"-*.png; do
      cmp -s "$frame" "$(dirname "$result")/$(basename "$frame")" || return 1
      n=$((n + 1))
    done
    [ "$n" -gt 0 ] && [ "$n" = "$(compgen -G "${result%.*}-*.png" | wc -l)" ]
  elif [ -d "$one" ]; then
    diff -r "$result" "$one" >/dev/null &&
      diff <(sed 's#"[^"]*/\([A-Z]*\.spz\)"#\1#' "$3") <(sed 's#"[^"]*/\([A-Z]*\.spz\)"#\1#' "$1/$2-one.json") >/dev/null
  else
    cmp -s "$result" "$one"
  fi
}

testjobs_clear() {  # DIR NAME: the split run's result and parts
  job_read "$1/$2.job"
  rm -rf "${1:?}/$job_out" "${1:?}/$job_parts"
  [ "$job_frames" = 0 ] || rm -rf "$(dirname "$1/$job_out")"
}

# Whether process PID has ended. A zombie has: the daemons' parent is init,
# which here collects them late, and waiting for that took seconds.
pid_gone() {  # PID
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 0
  [ -z "$state" ] || [ "$state" = Z ]
}

# Stops the daemon whose pid is in PIDFILE: TERM, then KILL after ten seconds.
stop_pidfile() {  # PIDFILE
  local pid
  [ -f "$1" ] || return 0
  pid=$(cat "$1")
  [[ $pid =~ ^[0-9]+$ ]] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    pid_gone "$pid" && return 0
    sleep 0.1
  done
  echo "stop: $1: $pid killed after ten seconds" >&2
  kill -9 "$pid" 2>/dev/null || true
}
