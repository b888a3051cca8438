#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what a user gets: the
# programs run from there and find their resources, the desktop entry and the
# metainfo validate, the manual pages render, the icon is in the theme.
set -euo pipefail
build=$1 prefix=$2 bindir=$3 datadir=$4 mandir=$5
scratch=$(mktemp -d)
trap 'kill "${server:-}" 2>/dev/null || true; rm -rf "$scratch"' EXIT
fail() { echo "install_tree: $*" >&2; exit 1; }

DESTDIR="$scratch/root" cmake --install "$build" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "cmake --install failed"; }
root="$scratch/root$prefix"
[[ $bindir = /* ]] && bin="$scratch/root$bindir" || bin="$root/$bindir"
[[ $datadir = /* ]] && share="$scratch/root$datadir" || share="$root/$datadir"
[[ $mandir = /* ]] && man="$scratch/root$mandir" || man="$root/$mandir"
app=org.brevane.Brevane

for f in "$bin/brevane" "$bin/brevane-cloud" "$bin/brevane-zip" "$bin/brevane-pdfcheck"; do
  [[ -x $f ]] || fail "missing program $f"
done
for f in resources/Info.plist resources/uploadpage resources/Settings.bundle resources/fonts/ionicons.ttf; do
  [[ -e $share/brevane/$f ]] || fail "missing $share/brevane/$f"
done
[[ -f $share/icons/hicolor/scalable/apps/$app.svg ]] || fail "missing scalable icon"
[[ -f $share/icons/hicolor/48x48/apps/$app.png ]] || fail "missing 48x48 icon"
[[ -f $share/bash-completion/completions/brevane-zip ]] || fail "missing bash completion"
# Nothing of the build tree may be needed: no resources beside the installed binaries.
[[ ! -e $bin/resources ]] || fail "resources installed beside the binaries"

# The programs run from the installed tree, with no hint where the resources are.
unset BREVANE_RESOURCES BREVANE_ICON_FONT
export BREVANE_HOME="$scratch/home"
version=$("$bin/brevane" --version) || fail "brevane --version failed"
[[ $version == "Brevane "* ]] || fail "unexpected version line: $version"
"$bin/brevane-zip" --help >/dev/null || fail "brevane-zip --help failed"
"$bin/brevane-cloud" --help >/dev/null || fail "brevane-cloud --help failed"
"$bin/brevane" --screenshot "$scratch/shot.png" >"$scratch/shot.log" 2>&1 || { cat "$scratch/shot.log"; fail "screenshot run failed"; }
[[ -s $scratch/shot.png ]] || fail "no screenshot written"
if grep -Ei "not found|cannot (open|read)" "$scratch/shot.log"; then
  fail "the installed program missed a resource"
fi

# The upload page is read from the installed resources.
port=$((20000 + RANDOM % 20000))
"$bin/brevane" --headless --listen 127.0.0.1 --port "$port" >"$scratch/serve.log" 2>&1 &
server=$!
page=
for _ in $(seq 1 100); do
  page=$(curl -s --max-time 2 "http://127.0.0.1:$port/" || true)
  [[ -n $page ]] && break
  sleep 0.1
done
kill "$server"; wait "$server" 2>/dev/null || true; server=
[[ $page == *"<html"* || $page == *"<!DOCTYPE"* || $page == *"<!doctype"* ]] || { cat "$scratch/serve.log"; fail "the upload page was not served"; }

# Desktop entry and metainfo, as the desktop's tools read them.
desktop-file-validate "$share/applications/$app.desktop" || fail "desktop entry does not validate"
grep -q "^Icon=$app$" "$share/applications/$app.desktop" || fail "desktop entry names another icon"
appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml" >"$scratch/as.log" 2>&1 || { cat "$scratch/as.log"; fail "metainfo does not validate"; }

# Manual pages render without warnings and hold their sections.
for page in brevane brevane-cloud brevane-zip; do
  text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$man/man1/$page.1" 2>"$scratch/man.err") || fail "man $page failed"
  [[ ! -s $scratch/man.err ]] || { cat "$scratch/man.err"; fail "man $page warns"; }
  for section in NAME SYNOPSIS DESCRIPTION; do
    grep -q "^$section" <<<"$text" || fail "man $page has no $section"
  done
done
echo "install_tree: ok"
