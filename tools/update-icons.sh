#!/usr/bin/env bash
# Copies the few Breeze (dark) icons the program uses from Debian's breeze-icon-theme into
# src/platform/icons, where the build compiles them into the program's resources. Run it again after
# adding a name to the list; the build itself does not need the theme installed.
set -euo pipefail
cd "$(dirname "$0")/.."
theme=/usr/share/icons/breeze-dark
[ -d "$theme" ] || { echo "install breeze-icon-theme first" >&2; exit 1; }
names=(document-new document-open document-save document-save-as document-import view-statistics edit-find link
       document-export view-list-details tag configure view-sort-ascending edit-paste help-contents globe
       help-about application-exit go-previous go-next dialog-cancel office-chart-bar list-remove office-report)
out=src/platform/icons
rm -rf "$out/16" "$out/32"
mkdir -p "$out/16" "$out/32"
for n in "${names[@]}"; do
    small=$(ls "$theme"/actions/16/"$n".svg)
    # The large picture: the 32 px drawing where Breeze dark has one of its own, else its 22 px one
    # (a 32 px link into the light theme is a coloured picture that breaks the family).
    large="$theme/actions/32/$n.svg"
    if [ ! -e "$large" ] || { [ -L "$large" ] && readlink "$large" | grep -q '^\.\./\.\./\.\./breeze/'; }; then
        large="$theme/actions/22/$n.svg"
    fi
    cp -L "$small" "$out/16/$n.svg"
    cp -L "$large" "$out/32/$n.svg"
done
# Message boxes: Breeze's status pictures, drawn at 64 px.
rm -rf "$out/64"
mkdir -p "$out/64"
for n in dialog-warning dialog-information dialog-question dialog-error; do
    cp -L "$theme/status/64/$n.svg" "$out/64/$n.svg"
done
cp /usr/share/doc/breeze-icon-theme/copyright "$out/COPYRIGHT.breeze"
ls "$out"/16 "$out"/32 | grep -c svg
