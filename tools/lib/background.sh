# shellcheck shell=bash
# Sourced by the tools that run work in the background, so that a signal
# stops that work whole before the tool removes its files.
#
# Each job is started with job control on for the fork, as in
#   set -m; COMMAND </dev/null & set +m
# so that it leads a process group of its own, which exists once `&`
# returns, and does not ignore SIGINT (as a job of a shell without job
# control does): everything it starts is in its group. Its input is
# /dev/null, as a shell without job control would give it, since a group
# other than the terminal's that reads from it is stopped.
#
# On SIGINT or SIGTERM the tool exits 130 or 143, through its EXIT trap,
# which calls stop_background before it removes anything the jobs may
# still write to.
trap 'exit 130' INT
trap 'exit 143' TERM

# stop_background: for the EXIT trap. Ignores SIGINT and SIGTERM from then
# on, so that a second one does not cut the cleaning short; sends SIGTERM
# (and SIGCONT, for a stopped one) to the group of every job still running,
# waits for the groups to be gone, sends SIGKILL to any left after 10 s,
# and reaps the jobs.
stop_background() {
  local groups group left=()
  trap '' INT TERM
  mapfile -t groups < <(jobs -pr)
  for group in "${groups[@]}"; do
    { kill -TERM -- "-$group" && kill -CONT -- "-$group"; } 2>/dev/null || true
  done
  for _ in {1..100}; do
    left=()
    for group in "${groups[@]}"; do
      if kill -0 -- "-$group" 2>/dev/null; then left+=("$group"); fi
    done
    [ ${#left[@]} -gt 0 ] || break
    sleep 0.1
  done
  for group in "${left[@]}"; do kill -KILL -- "-$group" 2>/dev/null || true; done
  wait
}
