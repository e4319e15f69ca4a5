# Progress of the long steps of a script (installing packages, cross-building a library, building, testing): each
# says on the screen when it starts and when it ends, with its time; what its commands print goes to one log file,
# named on the screen at the first step. Scripts called from a step share that log and that screen, their steps
# shown indented under it. Sourced by the scripts under scripts/.

# progress_log <name>: this run's log is logs/<name>-<time>.log, unless a calling script chose one.
progress_log() {
  if [ -z "${VELMORA_PROGRESS_LOG:-}" ]; then
    local folder
    folder="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/logs"
    export VELMORA_PROGRESS_LOG="$folder/$1-$(date +%Y%m%d-%H%M%S).log"
    # The screen, kept for the steps of scripts whose output goes to the log.
    exec {VELMORA_PROGRESS_SCREEN}>&2
    export VELMORA_PROGRESS_SCREEN VELMORA_PROGRESS_DEPTH=0
  fi
}

progress_say() {
  local line
  line="$(printf '%*s[%s] %s' $((VELMORA_PROGRESS_DEPTH * 2)) '' "$(date +%H:%M:%S)" "$*")"
  # A program between the scripts may have closed the kept screen: then standard error.
  { echo "$line" >&"$VELMORA_PROGRESS_SCREEN"; } 2>/dev/null || echo "$line" >&2
}

progress_elapsed() {  # seconds
  if [ "$1" -ge 60 ]; then printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); else printf '%d s' "$1"; fi
}

progress_start() {
  if [ ! -e "$VELMORA_PROGRESS_LOG" ]; then
    mkdir -p "$(dirname "$VELMORA_PROGRESS_LOG")"
    : >"$VELMORA_PROGRESS_LOG"
    progress_say "Full output of the long steps: $VELMORA_PROGRESS_LOG"
  fi
  progress_say "$1 ..."
  printf '==== [%s] %s\n' "$(date '+%F %T')" "$1" >>"$VELMORA_PROGRESS_LOG"
}

# step <what> <command...>: runs the command (a function too) with its output in the log. On failure the outermost
# step shows the log's last lines, and the script ends with the command's status.
step() {
  local what="$1" started=$SECONDS status
  shift
  progress_start "$what"
  set +e
  (
    set -e
    VELMORA_PROGRESS_DEPTH=$((VELMORA_PROGRESS_DEPTH + 1))
    "$@"
  ) >>"$VELMORA_PROGRESS_LOG" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    progress_say "$what: FAILED after $(progress_elapsed $((SECONDS - started)))"
    if [ "$VELMORA_PROGRESS_DEPTH" -eq 0 ]; then
      echo "Last lines of $VELMORA_PROGRESS_LOG:" >&2
      tail -n 40 "$VELMORA_PROGRESS_LOG" | sed 's/^/  /' >&2
    fi
    exit "$status"
  fi
  progress_say "$what: done in $(progress_elapsed $((SECONDS - started)))"
}

# step_shown <what> <command...>: the same for a step whose output is wanted on the screen too (test results); its
# status is returned, not acted on.
step_shown() {
  local what="$1" started=$SECONDS status
  shift
  progress_start "$what"
  set +e
  (
    set -e -o pipefail
    VELMORA_PROGRESS_DEPTH=$((VELMORA_PROGRESS_DEPTH + 1))
    "$@" 2>&1 | tee -a "$VELMORA_PROGRESS_LOG"
  )
  status=$?
  set -e
  local outcome="done in"
  [ "$status" -eq 0 ] || outcome="FAILED (status $status) after"
  progress_say "$what: $outcome $(progress_elapsed $((SECONDS - started)))"
  return "$status"
}
