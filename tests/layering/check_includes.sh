#!/usr/bin/env bash
# Includes point down only: cli, then log, then output, then sjis and
# platform. A header or source of a layer that includes one of a layer above
# it is listed and the check fails. Test support may include any layer.
set -u
src="${1:?usage: check_includes.sh SRC_DIR}"
status=0
check() {
  local layer=$1 forbidden=$2
  local hits
  hits=$(grep -rnE "#include \"($forbidden)/" "$src/$layer" 2>/dev/null)
  if [ -n "$hits" ]; then
    printf '%s reaches up:\n%s\n' "$layer" "$hits"
    status=1
  fi
}
check log 'cli'
check output 'cli|log'
check sjis 'cli|log|output|platform'
check platform 'cli|log|output'
exit $status
