#!/usr/bin/env bash
#SBATCH --job-name=tarvol
#SBATCH --cpus-per-task=1
# A job (scripts/cluster/job.sh) as a Slurm job array, one task per part, and a
# merge job that runs when every task has ended well. Submit it by running it
# (or with sbatch, from a folder the nodes see):
#   scripts/cluster/slurm.sbatch JOB N [--wait] [SBATCH OPTIONS ...]
# It prints the arrays' job ids (comma-separated) and the merge's job id. --wait
# returns only when the merge has ended (with its status). Options go to both
# sbatch calls (--partition=..., --cpus-per-task=T or --exclusive: the CPUs, and
# so the threads, of each part), but for these, which go to the parts alone:
#   --array=LIST     the parts to run (default 0-(N-1)): "3,17" reruns two of N,
#                    "%8" or "0-63%8" runs at most 8 at once; the merge follows them
#   --dependency=D   when the parts may start; the merge still waits for them
# More parts than the cluster's MaxArraySize go in several arrays. The nodes need
# only tarvol-cli (TARVOL_CLI, or on their PATH) and the job's folder at the same
# path; each task's log is in the parts folder.
#
# Slurm runs this same file in its two other modes, with the words the submit
# gave it: "--part FIRST LINE" in each task (part FIRST + SLURM_ARRAY_TASK_ID)
# and "--merge LINE" in the merge job.
set -euo pipefail

case ${1:-} in
  --part)
    # Slurm copies this script to the node; it needs nothing beside it.
    i=$((${2:?no first part} + ${SLURM_ARRAY_TASK_ID:?not a task of a job array}))
    # The CPUs this task was given on its node (-c, or a whole node with --exclusive).
    threads=${SLURM_CPUS_ON_NODE:-${SLURM_CPUS_PER_TASK:-1}}
    echo "slurm.sbatch: part $i on $(hostname), $threads threads" >&2
    line=${3//@I@/$i}
    line=${line//@T@/$threads}
    exec bash -c "$line"
    ;;
  --merge)
    echo "slurm.sbatch: merge on $(hostname)" >&2
    exec bash -c "$2"
    ;;
esac

usage() {
  echo "Usage: scripts/cluster/slurm.sbatch JOB N [--wait] [SBATCH OPTIONS ...]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$here/job.sh" ] && [ -n "${SLURM_JOB_ID:-}" ]; then
  # Submitted with sbatch: this is Slurm's copy; job.sh is beside the file submitted.
  submitted=$(scontrol show job "$SLURM_JOB_ID" 2>/dev/null | sed -n 's/^ *Command=\([^ ]*\).*/\1/p' | head -n 1)
  [ -z "$submitted" ] || here=$(cd "$(dirname "$submitted")" 2>/dev/null && pwd) || true
fi
if [ ! -f "$here/job.sh" ]; then
  echo "slurm.sbatch: no job.sh beside the script (${submitted:-$0}) on $(hostname): submit it" \
    "from a folder the nodes see, or run it (scripts/cluster/slurm.sbatch JOB N) where it is" >&2
  exit 1
fi
# shellcheck source=job.sh
source "$here/job.sh"
job=$1 n=$2
shift 2
job_check_parts "$n" || usage
wait=0
wanted=
options=()   # to every sbatch call
only=()      # to the parts' arrays alone
while [ $# -gt 0 ]; do
  case $1 in
    --wait) wait=1 ;;
    --array=*) wanted=${1#--array=} ;;
    -a?*) wanted=${1#-a} ;;
    --array | -a) [ $# -ge 2 ] || usage; wanted=$2; shift ;;
    --dependency=* | -d?* | --kill-on-invalid-dep*) only+=("$1") ;;
    --dependency | -d) [ $# -ge 2 ] || usage; only+=("$1" "$2"); shift ;;
    *) options+=("$1") ;;
  esac
  shift
done
command -v sbatch >/dev/null || { echo "slurm.sbatch: needs sbatch (Slurm)" >&2; exit 1; }
job_read "$job"
job_prepare
logs=$job_dir/$job_parts

# Indices above MaxArraySize - 1 are refused, so the parts go in arrays of at
# most that many, part FIRST + index in each.
max=$(scontrol show config 2>/dev/null | awk '$1 == "MaxArraySize" { print $3 }')
[[ ${max:-} =~ ^[1-9][0-9]*$ ]] || max=1001
# The arrays of the parts --array names: lines "FIRST INDICES" (INDICES in Slurm's --array syntax).
chunks=$(awk -v wanted="$wanted" -v n="$n" -v m="$max" '
  function bad(why) { printf "slurm.sbatch: --array=%s: %s\n", wanted, why > "/dev/stderr"; exit 2 }
  BEGIN {
    s = wanted; throttle = ""
    if (match(s, /%[1-9][0-9]*$/)) { throttle = substr(s, RSTART); s = substr(s, 1, RSTART - 1) }
    if (s == "") s = "0-" (n - 1)
    k = split(s, items, ",")
    for (j = 1; j <= k; j++) {
      item = items[j]; step = 1
      if (item ~ /^[0-9]+$/) { a = b = item + 0 }
      else if (item ~ /^[0-9]+-[0-9]+(:[1-9][0-9]*)?$/) {
        split(item, ab, /[-:]/); a = ab[1] + 0; b = ab[2] + 0; if (3 in ab) step = ab[3] + 0
        if (a > b) bad("the range " item " is backwards")
      } else bad("not a list of parts (such as 3,17 or 0-63%8)")
      if (b >= n) bad("part " b " of " n " parts (0 to " n - 1 ")")
      for (i = a; i <= b; i += step) want[i] = 1
    }
    for (i = 0; i < n; i++) {
      if (!(i in want)) continue
      c = int(i / m); l = i - c * m
      if (c in first && l == last[c] + 1) { last[c] = l; continue }
      if (c in first) list[c] = list[c] range(start[c], last[c]) ","
      else { first[c] = c * m; order[++chunks] = c }
      start[c] = last[c] = l
    }
    for (j = 1; j <= chunks; j++) { c = order[j]; print first[c], list[c] range(start[c], last[c]) throttle }
  }
  function range(a, b) { return a == b ? a : a "-" b }') || exit 2

# Waits for a job to end and returns 0 when it completed. Polls sooner than
# sbatch --wait at first (short jobs), then less and less often; gives up when
# Slurm has not known the job for TARVOL_WAIT_LOST seconds (default 120).
wait_for() {  # JOBID
  local state reason ms=200 lost='' now
  for (( ; ; )); do
    reason=
    if state=$(scontrol show job "$1" 2>/dev/null); then
      reason=$(sed -n 's/.* Reason=\([^ ]*\).*/\1/p' <<<"$state" | grep -v '^None$' | sort -u | paste -sd' ' -) || true
      state=$(sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' <<<"$state" | sort -u | paste -sd' ' -)
      # A dependency that can never be met leaves a job pending for good.
      if [ "$state" = PENDING ] && [ "$reason" = DependencyNeverSatisfied ]; then
        echo "slurm.sbatch: job $1 will never run (a job it waits for failed)" >&2
        return 1
      fi
    else
      # Gone from slurmctld's memory (MinJobAge) or slurmctld unreachable: accounting may know.
      state=$(sacct -n -X -P -j "$1" -o State 2>/dev/null | awk '{ print $1 }' | sort -u | paste -sd' ' -) || state=
    fi
    case $state in
      '')
        now=$(date +%s)
        lost=${lost:-$now}
        if [ $((now - lost)) -ge "${TARVOL_WAIT_LOST:-120}" ]; then
          echo "slurm.sbatch: Slurm has not shown job $1 for $((now - lost)) s (slurmctld down," \
            "or the job ended long ago); giving up: see sacct -j $1 and the logs in $logs" >&2
          return 1
        fi
        ;;
      *PENDING* | *RUNNING* | *CONFIGURING* | *COMPLETING* | *SUSPENDED* | *REQUEUED* | *RESIZING*) lost= ;;
      COMPLETED) return 0 ;;
      *)
        echo "slurm.sbatch: job $1 ended $state${reason:+ ($reason)}" >&2
        return 1
        ;;
    esac
    sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
    ms=$((ms * 5 / 4))
    [ "$ms" -le 5000 ] || ms=5000
  done
}

arrays=()
while read -r first indices; do
  # A dependency of the parts that can never be met cancels them (and so the merge).
  array=$(sbatch --parsable --array="$indices" --kill-on-invalid-dep=yes "${options[@]}" "${only[@]}" --output="$logs/slurm-%A_%a.log" \
    "$here/slurm.sbatch" --part "$first" "$(job_part_line @I@ "$n" @T@)")
  arrays+=("${array%%;*}")
  echo "slurm.sbatch: parts $first + ($indices): job array ${array%%;*}" >&2
done <<<"$chunks"
ids=$(IFS=,; echo "${arrays[*]}")
if [ "$job_frames" = 1 ]; then
  echo "$ids"
  [ "$wait" = 0 ] || for array in "${arrays[@]}"; do wait_for "$array" || exit 1; done
  exit
fi
merge=$(sbatch --parsable --dependency=afterok:"$(IFS=:; echo "${arrays[*]}")" --kill-on-invalid-dep=yes \
  "${options[@]}" --output="$logs/slurm-%j-merge.log" "$here/slurm.sbatch" --merge "$(job_merge_line "$n")")
merge=${merge%%;*}
echo "slurm.sbatch: merge: job $merge, after every part: $job_dir/$job_out" >&2
echo "$ids $merge"
[ "$wait" = 0 ] || wait_for "$merge"
