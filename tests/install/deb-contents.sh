#!/usr/bin/env bash
# The package made by cpack -G DEB in the build folder: what it installs, and the dependencies
# worked out from the libraries the programs link.
# usage: deb-contents.sh BUILD-FOLDER
# Without a package it is skipped, unless VANTOREL_REQUIRE_DEB=1 (CI makes one before the tests).
set -u
build=$1
shopt -s nullglob
debs=("$build"/vantorel_*.deb)
if [ "${#debs[@]}" = 0 ]; then
    if [ "${VANTOREL_REQUIRE_DEB:-0}" = 1 ]; then echo "FAIL: no vantorel_*.deb in $build"; exit 1; fi
    echo "no package: run 'cpack -G DEB' in $build"
    exit 77
fi
[ "${#debs[@]}" = 1 ] || { echo "FAIL: more than one package: ${debs[*]}"; exit 1; }
deb=${debs[0]}
status=0
fail() { echo "FAIL: $*"; status=1; }
if [ ! "$deb" -nt "$build/bin/vantorel" ]; then
    if [ "${VANTOREL_REQUIRE_DEB:-0}" = 1 ]; then echo "FAIL: $deb is older than the program it should hold"; exit 1; fi
    echo "$deb is older than the program: run 'cpack -G DEB' in $build again"
    exit 77
fi

listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for f in /usr/bin/vantorel /usr/bin/vantorel-cli \
    /usr/share/applications/com.example.vantorel.desktop \
    /usr/share/mime/packages/com.example.vantorel.xml \
    /usr/share/metainfo/com.example.vantorel.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/vantorel.svg \
    /usr/share/icons/hicolor/16x16/apps/vantorel.png \
    /usr/share/icons/hicolor/48x48/apps/vantorel.png \
    /usr/share/icons/hicolor/256x256/apps/vantorel.png \
    /usr/share/doc/vantorel/user_guide.pdf /usr/share/doc/vantorel/COPYRIGHT.breeze \
    /usr/share/man/man1/vantorel.1 /usr/share/man/man1/vantorel-cli.1 \
    /usr/lib/systemd/user/vantorel-verify@.service /usr/lib/systemd/user/vantorel-verify@.timer \
    /usr/libexec/vantorel/vantorel-lost-links-notify; do
    grep -qx "$f" <<<"$listing" || fail "$f is not in the package"
done
# Nothing of the build or the tests slips in.
extra=$(grep -E '^/usr/bin/.' <<<"$listing" | grep -vxE '/usr/bin/(vantorel|vantorel-cli)')
[ -z "$extra" ] || fail "other programs in the package: $extra"

[ "$(dpkg-deb -f "$deb" Package)" = vantorel ] || fail "the package is not named vantorel"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6svg6 libsqlite3-0 libcurl4 libxml2 libpsl5 libarchive13 libc6; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

# The PNG sizes are real pictures of their size.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
for size in 16 48 256; do
    png="$tmp/usr/share/icons/hicolor/${size}x${size}/apps/vantorel.png"
    dims=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dims" = "${size}x${size}" ] || fail "$png is $dims"
done
# The daily check's unit runs the programs where the package puts them.
unit="$tmp/usr/lib/systemd/user/vantorel-verify@.service"
grep -q '^ExecStart="/usr/bin/vantorel-cli" ' "$unit" || fail "the unit does not run /usr/bin/vantorel-cli: $(grep ^Exec "$unit")"
grep -q '^ExecStopPost="/usr/libexec/vantorel/vantorel-lost-links-notify" ' "$unit" || fail "the unit's notice is not the package's: $(grep ^Exec "$unit")"
[ "$status" = 0 ] && echo "$deb: $(wc -l <<<"$listing") entries, Depends: $depends"
exit $status
