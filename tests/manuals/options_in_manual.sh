#!/bin/sh
# Every option a program's --help names is described in its manual page.
# Usage: options_in_manual.sh PROGRAM MANUAL
set -eu
program=$1
manual=$2
described=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$manual")
missing=""
for option in $("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  printf '%s\n' "$described" | grep -q -e "^\.B[I]* $option\( \|\$\)" || missing="$missing $option"
done
if [ -n "$missing" ]; then
  echo "$(basename "$manual") does not describe:$missing" >&2
  exit 1
fi
