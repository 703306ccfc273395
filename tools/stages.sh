# The stages of ./check, sourced by it: one line per stage with its result
# and time, each stage's whole output in a log of its own, and at the end
# the stages passed, those left out and why, every test skipped inside a
# stage and why, and the time taken. A stage that fails stops the run and
# shows the end of its log. With -v everything is printed as it comes, and
# logged as well.
#
#   check_logs=DIR; source tools/stages.sh; start_stages "$@"
#   stage NAME "what it does"     then its commands
#   leave_out "REASON"            for a stage that cannot run here
# Lines for the user go to descriptor 3, the terminal the run started on.

stages_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
passed=()
left_out=()
skipped=()
current=
stage_log=
stage_started=0
stage_count=0
stage_tee=
verbose=0

start_stages() {
  case "${1:-}" in
    "") ;;
    -v) verbose=1 ;;
    *) echo "usage: $0 [-v]   (-v: all the output, not only the stage lines)" >&2
       exit 2 ;;
  esac
  rm -rf "$check_logs"
  mkdir -p "$check_logs"
  exec 3>&1 4>&2
  trap stages_summary EXIT
}

# Standard output and error back on the terminal, the stage's log closed.
stages_restore() {
  exec 1>&3 2>&4
  if [ -n "$stage_tee" ]; then
    wait "$stage_tee" 2>/dev/null || true
    stage_tee=
  fi
}

# The end of the stage's line: its result and time.
stage_result() {
  local took=$((SECONDS - stage_started))
  if [ "$verbose" = 1 ]; then
    echo "=== check: $current: $1, $took s" >&3
  else
    echo "$1, $took s" >&3
  fi
}

# Each test that a ctest run of the stage skipped, with the reason its
# output gives.
note_skipped() {
  local line
  command -v python3 >/dev/null || return 0
  while IFS= read -r line; do
    skipped+=("$current: $line")
  done < <(python3 "$stages_tools/skipped-tests" "$stage_log" || true)
}

end_stage() {
  [ -n "$current" ] || return 0
  stages_restore
  note_skipped
  passed+=("$current")
  stage_result passed
  current=
}

stage() {
  end_stage
  current=$1
  stage_count=$((stage_count + 1))
  stage_log=$check_logs/$(printf %02d "$stage_count")-${1//[^A-Za-z0-9]/-}.log
  stage_started=$SECONDS
  if [ "$verbose" = 1 ]; then
    echo "=== check [$SECONDS s]: $1: $2" >&3
    exec > >(tee "$stage_log") 2>&1
    stage_tee=$!
  else
    printf '=== check: %s: %s ... ' "$1" "$2" >&3
    exec >"$stage_log" 2>&1
  fi
}

leave_out() {
  stages_restore
  note_skipped
  stage_result "left out: $1"
  left_out+=("$current ($1)")
  current=
}

joined() {
  [ "$#" -gt 0 ] || { echo none; return; }
  local out=$1
  shift
  for item in "$@"; do out+=", $item"; done
  echo "$out"
}

stages_summary() {
  local status=$?
  stages_restore
  if [ "$status" -eq 0 ]; then
    end_stage
    local item
    for item in "${skipped[@]}"; do echo "=== check: skipped in $item"; done
    echo "=== check: passed: $(joined "${passed[@]}"); left out:" \
      "$(joined "${left_out[@]}"); ${#skipped[@]} tests skipped; $SECONDS s" \
      "in all; logs in $check_logs"
  else
    if [ -n "$current" ]; then
      stage_result "FAILED (exit $status)"
      if [ "$verbose" = 0 ]; then
        echo "--- the end of $stage_log:"
        tail -n 40 "$stage_log"
        echo "---"
      fi
    fi
    echo "=== check: FAILED in stage ${current:-?} (exit $status; log:" \
      "${stage_log:-none}); passed before it: $(joined "${passed[@]}");" \
      "$SECONDS s in all"
  fi
}
