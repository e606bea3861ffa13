#!/usr/bin/env bash
#SBATCH --job-name=tarvol
#SBATCH --cpus-per-task=1
# A job (scripts/cluster/job.sh) as a Slurm job array, one task per part, and a
# merge job that runs when every task has ended well. Submit it by running it:
#   scripts/cluster/slurm.sbatch JOB N [--wait] [SBATCH OPTIONS ...]
# It prints the array's and the merge's job ids. --wait returns only when the
# merge has ended (with its status). Other options go to both sbatch calls
# (--partition=..., --cpus-per-task=T: the threads of each part). The nodes need
# only tarvol-cli (TARVOL_CLI, or on their PATH) and the job's folder at the same
# path; each task's log is in the parts folder.
#
# Slurm runs this same file in its two other modes, with the words the submit
# gave it: "--part LINE" in each task (part SLURM_ARRAY_TASK_ID of
# SLURM_ARRAY_TASK_COUNT) and "--merge LINE" in the merge job.
set -euo pipefail

case ${1:-} in
  --part)
    # Slurm copies this script to the node; it needs nothing beside it.
    i=${SLURM_ARRAY_TASK_ID:?not a task of a job array}
    n=${SLURM_ARRAY_TASK_COUNT:?not a task of a job array}
    if [ "${SLURM_ARRAY_TASK_MIN:-0}" != 0 ] || [ "${SLURM_ARRAY_TASK_MAX:-$((n - 1))}" != $((n - 1)) ]; then
      echo "slurm.sbatch: the array must be 0-$((n - 1))" >&2
      exit 2
    fi
    line=${2//@I@/$i}
    line=${line//@N@/$n}
    line=${line//@T@/${SLURM_CPUS_PER_TASK:-1}}
    exec bash -c "$line"
    ;;
  --merge)
    exec bash -c "$2"
    ;;
esac

usage() {
  echo "Usage: scripts/cluster/slurm.sbatch JOB N [--wait] [SBATCH OPTIONS ...]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=job.sh
source "$here/job.sh"
job=$1 n=$2
shift 2
job_check_parts "$n" || usage
wait=0
options=()
for o in "$@"; do
  if [ "$o" = --wait ]; then wait=1; else options+=("$o"); fi
done
command -v sbatch >/dev/null || { echo "slurm.sbatch: needs sbatch (Slurm)" >&2; exit 1; }
job_read "$job"
job_prepare
logs=$job_dir/$job_parts

# Waits for a job to end (sbatch --wait polls too slowly for short jobs) and
# returns 0 when it completed.
wait_for() {  # JOBID
  local state
  for (( ; ; )); do
    state=$(scontrol show job "$1" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p' | sort -u)
    case $state in
      '' | *PENDING* | *RUNNING* | *CONFIGURING* | *COMPLETING* | *SUSPENDED*) sleep 0.2 ;;
      COMPLETED) return 0 ;;
      *)
        echo "slurm.sbatch: job $1 ended $state" >&2
        return 1
        ;;
    esac
  done
}

array=$(sbatch --parsable --array=0-$((n - 1)) "${options[@]}" --output="$logs/slurm-%A_%a.log" \
  "$here/slurm.sbatch" --part "$(job_part_line @I@ @N@ @T@)")
array=${array%%;*}
echo "slurm.sbatch: parts: job array $array" >&2
if [ "$job_frames" = 1 ]; then
  echo "$array"
  [ "$wait" = 0 ] || wait_for "$array"
  exit
fi
merge=$(sbatch --parsable --dependency=afterok:"$array" --kill-on-invalid-dep=yes "${options[@]}" \
  --output="$logs/slurm-%j-merge.log" "$here/slurm.sbatch" --merge "$(job_merge_line "$n")")
merge=${merge%%;*}
echo "slurm.sbatch: merge: job $merge, after every part: $job_dir/$job_out" >&2
echo "$array $merge"
[ "$wait" = 0 ] || wait_for "$merge"
