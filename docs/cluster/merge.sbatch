#!/usr/bin/env bash
# The merge of a Tavrin sweep's shards into its files: submitted by submit.sh to start once
# every task of the array has ended well (--dependency=afterok:ARRAY).
#SBATCH --job-name=tavrin-merge
#SBATCH --cpus-per-task=1
#SBATCH --time=01:00:00
set -euo pipefail
: "${TAVRIN_WORK:?the folder of the sweep (submit.sh sets it)}"
: "${TAVRIN_MERGE_OUTPUTS:=--package $TAVRIN_WORK/package}"
read -ra outputs <<<"$TAVRIN_MERGE_OUTPUTS"
# The summary is in the package; stdout would only copy it into the job's log.
exec "${TAVRIN_SIM:-tavrin-sim}" merge "$TAVRIN_WORK"/shards/* "${outputs[@]}" \
  --threads "${SLURM_CPUS_PER_TASK:-1}" --quiet >/dev/null
