#!/usr/bin/env bash
# One shard of a Tavrin sweep: task K of a job array runs shard K/N into shards/K. Submitted
# by submit.sh, which sets the sweep in the environment; by hand:
#   sbatch --array=0-$((TAVRIN_SHARDS - 1)) shard.sbatch
#SBATCH --job-name=tavrin-shard
#SBATCH --cpus-per-task=1
#SBATCH --time=04:00:00
set -euo pipefail
: "${TAVRIN_SWEEP:?the options of the sweep (submit.sh sets them)}"
: "${TAVRIN_SHARDS:?the number of shards}" "${TAVRIN_WORK:?the folder of the sweep}"
: "${SLURM_ARRAY_TASK_ID:?run as a task of a job array}"
# Options are words without spaces: split into arguments, never read as shell.
read -ra sweep <<<"$TAVRIN_SWEEP"
k=$SLURM_ARRAY_TASK_ID
exec "${TAVRIN_SIM:-tavrin-sim}" "${sweep[@]}" --shard "$k/$TAVRIN_SHARDS" \
  --package "$TAVRIN_WORK/shards/$k" --threads "${SLURM_CPUS_PER_TASK:-1}" --quiet
