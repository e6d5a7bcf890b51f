#!/usr/bin/env bash
# The manual page names every command vantorel-cli offers, and troff reads it without a warning.
# usage: manpage-commands.sh VANTOREL-CLI MANPAGE
set -u
cli=$1
page=$2
status=0
commands=$("$cli" --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF {print $1}')
[ -n "$commands" ] || { echo "FAIL: no commands in vantorel-cli --help"; exit 1; }
for c in $commands; do
    grep -qE "^\.(BI|BR|B) \"?$c( |\")" "$page" || { echo "FAIL: $page does not describe '$c'"; status=1; }
done
if command -v groff >/dev/null; then
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || { echo "FAIL: groff: $warnings"; status=1; }
fi
exit $status
