# Sourced by the stand-ins for yarn and hg. Each call is recorded in $STANDIN_DIR so a test
# can tell which programs ran, with which arguments, where and with which descriptors
# open; what a call writes and how it ends is read from files the test prepared there.
#   calls               one line per call: the name, then each argument in brackets
#   <name>.<n>.cwd      the physical working directory of the n-th call
#   <name>.<n>.fds      `ls -l /proc/<pid>/fd` of the n-th call's shell
#   <name>.<key>.out    written on standard output (key: call number or first argument)
#   <name>.<key>.err    written on standard error
#   <name>.<key>.status the exit status (0 when missing)
#   <name>.<key>.sh     sourced after the output is written

STANDIN_SUPPORT=${BASH_SOURCE[0]%/*}

# Called first, before the shell opens anything of its own.
standin_record() {
  STANDIN_NAME=$1
  shift
  ls -l "/proc/$$/fd" >"$STANDIN_DIR/$STANDIN_NAME.pending.fds"
  {
    printf '%s' "$STANDIN_NAME"
    printf ' [%s]' "$@"
    printf '\n'
  } >>"$STANDIN_DIR/calls"
  STANDIN_CALL=$(grep -c "^$STANDIN_NAME " "$STANDIN_DIR/calls")
  mv "$STANDIN_DIR/$STANDIN_NAME.pending.fds" "$STANDIN_DIR/$STANDIN_NAME.$STANDIN_CALL.fds"
  pwd -P >"$STANDIN_DIR/$STANDIN_NAME.$STANDIN_CALL.cwd"
}

standin_file() {
  printf '%s' "$STANDIN_DIR/$STANDIN_NAME.$1.$2"
}

standin_emit() {
  local out err
  out=$(standin_file "$1" out)
  err=$(standin_file "$1" err)
  if [[ -f $out ]]; then cat "$out"; fi
  if [[ -f $err ]]; then cat "$err" >&2; fi
}

standin_run_hook() {
  local hook
  hook=$(standin_file "$1" sh)
  if [[ -f $hook ]]; then . "$hook"; fi
}

standin_exit() {
  local status
  status=$(standin_file "$1" status)
  if [[ -f $status ]]; then exit "$(<"$status")"; fi
  exit 0
}

# Becomes a process that runs until SIGTERM, noting each SIGINT and SIGTERM in
# <name>.signals; <name>.ready tells the test that it is ready for them.
standin_wait_for_term() {
  exec /usr/bin/python3 "$STANDIN_SUPPORT/wait_for_term.py" \
    "$STANDIN_DIR/$STANDIN_NAME.signals" "$STANDIN_DIR/$STANDIN_NAME.ready"
}
