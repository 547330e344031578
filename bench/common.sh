# Helpers the benchmark scripts share; sourced from bench/*/run.sh.

# The median of the numbers on stdin, one a line; "nan" when there are none.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Fails the run when one of the named tools is missing from PATH.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool: scripts/install-deps.sh bench" >&2; exit 1; }
  done
}

# Holds the lock named $1 in $TMPDIR for the rest of the script (on fd 9), waiting for
# another run that holds it: the port, the data and the build are one run's at a time.
hold_bench_lock() {
  exec 9>"${TMPDIR:-/tmp}/$1.lock"
  flock 9
}
