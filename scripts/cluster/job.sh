# The job file of scripts/cluster/parallel.sh and slurm.sbatch, sourced by both
# on the machine that submits. A job file holds two lines (blank lines and lines
# beginning with # aside):
#   render = FILE.spz --view 0 --size 8000x6000 ...   the tarvol-cli words, without --part and --out
#   out = poster.png                                   the picture; with --animate the frames' name
# or "search = --kind ... --count N --seed S" and "out = DIR", the hits' folder.
# Words are split at blanks. Paths are relative to the job file's folder, which
# every node must see at the same path (a shared folder). The parts go to
# OUT-without-extension.parts/part-I-of-N.tvp beside the picture.

job_read() {  # FILE: sets job_dir, job_words, job_out, job_frames, job_parts
  local file=$1 line key value
  if [ ! -f "$file" ]; then
    echo "$file: no such job file" >&2
    return 1
  fi
  job_dir=$(cd "$(dirname "$file")" && pwd)
  job_words=()
  job_out=
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
    if ! [[ $line =~ ^[[:space:]]*([a-z]+)[[:space:]]*=[[:space:]]*(.*[^[:space:]])[[:space:]]*$ ]]; then
      echo "$file: not KEY = VALUE: $line" >&2
      return 1
    fi
    key=${BASH_REMATCH[1]}
    value=${BASH_REMATCH[2]}
    case $key in
      render | search) read -r -a job_words <<<"$key $value" ;;
      out) job_out=$value ;;
      *)
        echo "$file: unknown key '$key' (render, search, out)" >&2
        return 1
        ;;
    esac
  done <"$file"
  if [ ${#job_words[@]} -eq 0 ] || [ -z "$job_out" ]; then
    echo "$file: needs a 'render = ...' (or 'search = ...') and an 'out = ...' line" >&2
    return 1
  fi
  local w
  job_frames=0
  for w in "${job_words[@]}"; do
    case $w in --part | --part=* | --out | --out=*)
      echo "$file: $w is the cluster's to give" >&2
      return 1
      ;;
    --animate | --animate=*) job_frames=1 ;;
    esac
  done
  job_parts=${job_out%.*}.parts
}

job_prepare() {  # the folders the parts write into: the parts' (and logs'), the frames'
  mkdir -p "$job_dir/$job_parts"
  [ "$job_frames" = 0 ] || mkdir -p "$(dirname "$job_dir/$job_out")"
}

job_cli() {  # the tool on the nodes: $TARVOL_CLI, else tarvol-cli on their PATH
  printf '%s' "${TARVOL_CLI:-tarvol-cli}"
}

# The shell line of part I of N, run in the job's folder; I may be a placeholder
# such as GNU parallel's {}. A part of frames writes its frames, any other part
# its partial file. threads: TARVOL_THREADS of the part.
job_part_line() {  # I N THREADS
  local i=$1 n=$2 threads=$3 out
  if [ "$job_frames" = 1 ]; then
    out=$(printf '%q' "$job_out")
  else
    out=$(printf '%q' "$job_parts")/part-$i-of-$n.tvp
  fi
  printf 'cd %q && TARVOL_THREADS=%q %q' "$job_dir" "$threads" "$(job_cli)"
  printf ' %q' "${job_words[@]}"
  printf ' --part %s/%s --out %s\n' "$i" "$n" "$out"
}

# The shell line of the merge of N parts (nothing to merge for frames).
job_merge_line() {  # N
  local n=$1
  printf 'cd %q && %q merge %q/part-*-of-%s.tvp --out %q\n' "$job_dir" "$(job_cli)" \
    "$job_parts" "$n" "$job_out"
}

job_check_parts() {  # N
  if ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
    echo "bad number of parts '$1'" >&2
    return 1
  fi
}

job_now() { date +%s%N; }
job_seconds() {  # START END (job_now): the seconds between, to the millisecond
  local ms=$((($2 - $1) / 1000000))
  printf '%d.%03d' $((ms / 1000)) $((ms % 1000))
}
