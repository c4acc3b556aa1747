#!/usr/bin/env bash
# Runs a Tavrin sweep on a Slurm cluster: its shards as one job array (a task a shard), then
# a merge job that waits on them and writes the sweep's package. Run it again after a task
# failed, and it submits only the shards still missing, and a new merge.
#
#   docs/cluster/submit.sh [sbatch options for both jobs, such as --partition=short]
#
# The sweep, in one place: change these lines, or set the variables in the environment.
: "${TAVRIN_SWEEP:=--percent 0:99 --seeds all --reach 0.9}"  # the sweep's options, as for tavrin-sim
: "${TAVRIN_SHARDS:=100}"                    # N: the array's tasks, shards 0/N to N-1/N
: "${TAVRIN_WORK:=$PWD/tavrin-sweep}"        # shards/, logs/ and the merged package/ go here
: "${TAVRIN_SIM:=tavrin-sim}"                # the tool, on every node (the same build)
: "${TAVRIN_MERGE_OUTPUTS:=--package $TAVRIN_WORK/package}"  # what the merge writes
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The jobs read the settings from their environment, which sbatch hands on as it is now.
export TAVRIN_SWEEP TAVRIN_SHARDS TAVRIN_WORK TAVRIN_SIM TAVRIN_MERGE_OUTPUTS
mkdir -p "$TAVRIN_WORK/shards" "$TAVRIN_WORK/logs"

# Shards already written: only the missing ones run again (merge --missing names them).
tasks="0-$((TAVRIN_SHARDS - 1))"
shopt -s nullglob
written=("$TAVRIN_WORK"/shards/*)
if [ ${#written[@]} -gt 0 ]; then
  missing=$("$TAVRIN_SIM" merge --missing "${written[@]}")
  if [ -z "$missing" ]; then
    echo "every shard is written; the merge alone:"
    tasks=""
  else
    tasks=$(echo "$missing" | cut -d/ -f1 | paste -sd, -)
  fi
fi

after=()
if [ -n "$tasks" ]; then
  array=$(sbatch --parsable --array="$tasks" --job-name=tavrin-shard \
    --output="$TAVRIN_WORK/logs/shard-%A_%a.out" "$@" "$here/shard.sbatch")
  array=${array%%;*}
  echo "shards $tasks of $TAVRIN_SHARDS: job $array"
  after=(--dependency="afterok:$array")
fi
merge=$(sbatch --parsable "${after[@]}" --job-name=tavrin-merge \
  --output="$TAVRIN_WORK/logs/merge-%j.out" "$@" "$here/merge.sbatch")
merge=${merge%%;*}
echo "merge: job $merge${array:+, after job $array}"
