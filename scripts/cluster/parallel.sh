#!/usr/bin/env bash
# Runs a job (scripts/cluster/job.sh) in N parts through GNU parallel, on this
# machine's cores or on ssh hosts, then merges them into the picture:
#   scripts/cluster/parallel.sh JOB N [--sshlogin LOGIN ...] [--jobs J] [--threads T]
# --sshlogin is GNU parallel's ("host", "4/user@host", ":" for this machine); the
# hosts need only tarvol-cli (TARVOL_CLI, or on their PATH) and the job's folder
# at the same path. --jobs is parts at once per host (default: one per core),
# --threads the threads of each part (default 1). Needs GNU parallel (Debian
# package parallel).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=job.sh
source "$here/job.sh"

usage() {
  echo "Usage: scripts/cluster/parallel.sh JOB N [--sshlogin LOGIN ...] [--jobs J] [--threads T]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
job=$1 n=$2
shift 2
job_check_parts "$n" || usage
options=()
threads=1
while [ $# -gt 0 ]; do
  case $1 in
    --sshlogin | -S) [ $# -ge 2 ] || usage; options+=(--sshlogin "$2"); shift 2 ;;
    --jobs | -j) [ $# -ge 2 ] || usage; options+=(--jobs "$2"); shift 2 ;;
    --threads) [ $# -ge 2 ] || usage; threads=$2; shift 2 ;;
    *) usage ;;
  esac
done
command -v parallel >/dev/null || { echo "parallel.sh: needs GNU parallel (apt-get install parallel)" >&2; exit 1; }
job_read "$job"
job_prepare

start=$(job_now)
# Every part or none: the first failure stops the rest.
seq 0 $((n - 1)) | parallel --halt now,fail=1 "${options[@]}" "$(job_part_line '{}' "$n" "$threads")"
parted=$(job_now)
if [ "$job_frames" = 1 ]; then
  echo "parallel.sh: $n parts of frames in $(job_seconds "$start" "$parted") s" >&2
  exit 0
fi
bash -c "$(job_merge_line "$n")"
done=$(job_now)
echo "parallel.sh: $n parts in $(job_seconds "$start" "$parted") s, merged in $(job_seconds "$parted" "$done") s: $job_dir/$job_out" >&2
