# Stages of a long script (sourced by scripts/test): each step runs as a named stage whose
# wall time is kept, and the table of all stages is printed when the script ends, also when
# a stage failed.
#
#   stage NAME COMMAND...        runs COMMAND in the foreground; the script stops if it fails
#   stage_start NAME COMMAND...  starts COMMAND in the background, its output into a log
#   stage_join NAME              waits for a started stage, prints its log, stops on failure
#   stage_table                  prints the table (the EXIT trap of the caller runs it)
#
# A started stage overlaps with the stages that run until it is joined; the table marks it
# with "&" and the total is the script's own wall time, not the sum.

stage_names=()
stage_times=()
stage_results=()
stage_running=""
stage_running_since=0
declare -A stage_pids stage_logs stage_since

stage_log_dir=${stage_log_dir:-$(mktemp -d /tmp/nuvstages.XXXXXX)}

stage_record() { # NAME SECONDS RESULT
  stage_names+=("$1")
  stage_times+=("$2")
  stage_results+=("$3")
}

stage() {
  local name=$1
  shift
  echo "== $name"
  stage_running=$name
  stage_running_since=$SECONDS
  "$@"
  stage_record "$name" $((SECONDS - stage_running_since)) ok
  stage_running=""
}

stage_start() {
  local name=$1
  shift
  echo "== $name (started beside the next stages; its output follows when it ends)"
  stage_logs[$name]=$stage_log_dir/${name//[^A-Za-z0-9]/_}.log
  stage_since[$name]=$SECONDS
  # The stage's own end is noted beside its log: the table shows how long it ran, not when
  # it was joined.
  (
    ("$@") &
    status=0
    wait $! || status=$?
    echo "$SECONDS" >"${stage_logs[$name]}.end"
    exit "$status"
  ) >"${stage_logs[$name]}" 2>&1 </dev/null &
  stage_pids[$name]=$!
}

stage_ran_for() { # NAME: seconds from its start to its end (or to now)
  local end=$SECONDS
  [ ! -s "${stage_logs[$1]}.end" ] || end=$(<"${stage_logs[$1]}.end")
  echo $((end - stage_since[$1]))
}

stage_join() {
  local name=$1 status=0
  wait "${stage_pids[$name]}" || status=$?
  echo "== $name (output of the stage started earlier)"
  cat "${stage_logs[$name]}"
  unset "stage_pids[$name]"
  if [ "$status" -ne 0 ]; then
    stage_record "&$name" "$(stage_ran_for "$name")" "FAILED ($status)"
    exit "$status"
  fi
  stage_record "&$name" "$(stage_ran_for "$name")" ok
}

# On the way out: a stage that stopped the script is entered as failed; a started stage
# not joined yet is waited for (it may be installing packages) and entered with its result.
stage_finish() {
  local status=$1 name result
  [ -z "$stage_running" ] ||
    stage_record "$stage_running" $((SECONDS - stage_running_since)) "FAILED ($status)"
  stage_running=""
  for name in "${!stage_pids[@]}"; do
    result=ok
    wait "${stage_pids[$name]}" || result="FAILED ($?)"
    stage_record "&$name" "$(stage_ran_for "$name")" "$result (not joined)"
  done
  rm -rf "$stage_log_dir"
}

stage_table() {
  local i
  echo "== stages (wall time; & ran beside the stages after it)"
  for i in "${!stage_names[@]}"; do
    printf '  %-44s %3d:%02d  %s\n' "${stage_names[$i]}" $((stage_times[i] / 60)) \
      $((stage_times[i] % 60)) "${stage_results[$i]}"
  done
  printf '  %-44s %3d:%02d\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
}
