# Sourced by the scripts that build: sets `jobs` from the JOBS variable (a positive
# number), by default the number of cores, so a shared machine can be spared.
jobs="${JOBS:-$(nproc)}"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a positive number of parallel jobs, not '$jobs'" >&2
  exit 2
fi
