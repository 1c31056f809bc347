#!/bin/sh
# The install tree and the Debian package, checked with the tools a desktop
# and Debian use on them.  One check per call:
#
#   install-test.sh tree BUILD PREFIX     cmake --install into PREFIX, and with
#                                         DESTDIR, which must put the same files
#                                         under DESTDIR/PREFIX' and nowhere else
#   install-test.sh files PREFIX          exactly the files of the layout below
#   install-test.sh resources PREFIX RSRC every program keeps its resource block
#   install-test.sh run PREFIX            every program runs headless, titled as
#                                         its desktop entry's Name
#   install-test.sh desktop PREFIX        desktop-file-validate, Exec and Icon
#   install-test.sh man PREFIX            man renders each page without warnings
#   install-test.sh icons PREFIX          each icon is an SVG that draws a figure
#   install-test.sh package TREE RSRC     tools/package.sh: lintian finds no error,
#                                         the package holds the layout under usr/
#
# Exit status 0 when the check passes, 77 when a tool it needs is missing
# (ctest reports a skip), 1 otherwise, with the reasons on stderr.
set -eu

programs="curve-sweep curve-dots curve-lines"
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
failed=0

fail() {
  echo "FAIL: $*" >&2
  failed=1
}

need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (make test installs it)" >&2
      exit 77
    fi
  done
}

# The files an install puts under its prefix, sorted.
layout() {
  for p in $programs; do
    echo "bin/$p"
    echo "share/applications/$p.desktop"
    echo "share/icons/hicolor/scalable/apps/$p.svg"
    echo "share/man/man1/$p.1.gz"
  done
  echo "share/doc/curves/changelog.gz"
  echo "share/doc/curves/copyright"
}

# The regular files under a folder, relative to it, sorted.
files_under() {
  (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort
}

# Compares the files under $1 with the layout under the prefix $2.
same_layout() {
  layout | sed "s|^|$2|" | LC_ALL=C sort > "$work/expected"
  files_under "$1" > "$work/found"
  if ! cmp -s "$work/expected" "$work/found"; then
    fail "$1 does not hold the install layout (- missing, + unexpected):"
    diff "$work/expected" "$work/found" | grep '^[<>]' | sed 's/^</  -/; s/^>/  +/' >&2 || true
  fi
}

# Checks that every program in $1 keeps its one resource, with $2 as curves-rsrc.
resources_of() {
  for p in $programs; do
    if ! "$2" list "$1/$p" > "$work/list" 2>&1; then
      fail "$1/$p has no resource block: $(cat "$work/list")"
    elif ! grep -qx 'MIMS BEOS:TYPE 35 "application/x-vnd.Be-elfexecutable"' "$work/list" ||
         [ "$(grep -c . "$work/list")" -ne 2 ]; then
      fail "$1/$p does not carry exactly its BEOS:TYPE resource:"
      cat "$work/list" >&2
    fi
  done
}

# The value of KEY in the desktop entry $1.
entry() {
  sed -n "s/^$2=//p" "$1"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check=${1:-}
[ $# -ge 1 ] && shift
case $check in
tree)
  build=$1 prefix=$2
  rm -rf "$prefix" "$prefix.destdir"
  cmake --install "$build" --prefix "$prefix" > "$work/log" 2>&1 || {
    cat "$work/log" >&2
    fail "cmake --install $build --prefix $prefix"
  }
  # DESTDIR goes in front of an absolute prefix, as a package build uses it.
  DESTDIR="$prefix.destdir" cmake --install "$build" --prefix /opt/curves > "$work/log" 2>&1 || {
    cat "$work/log" >&2
    fail "DESTDIR=$prefix.destdir cmake --install $build --prefix /opt/curves"
  }
  same_layout "$prefix.destdir" "opt/curves/"
  ;;
files)
  prefix=$1
  same_layout "$prefix" ""
  for p in $programs; do
    [ -x "$prefix/bin/$p" ] || fail "$prefix/bin/$p is not executable"
  done
  for gz in "$prefix"/share/man/man1/*.gz "$prefix/share/doc/curves/changelog.gz"; do
    gzip -t "$gz" 2>/dev/null || fail "$gz is not gzip data"
  done
  ;;
resources)
  resources_of "$1/bin" "$2"
  ;;
run)
  prefix=$1
  for p in $programs; do
    printf "%s\n" "info $work/$p.info" "press 30 40" close > "$work/$p.script"
    status=0
    CURVES_DISPLAY=headless CURVES_SCRIPT="$work/$p.script" "$prefix/bin/$p" 2> "$work/$p.err" || status=$?
    if [ $status -ne 0 ]; then
      fail "$prefix/bin/$p ended with status $status on the headless display: $(cat "$work/$p.err")"
      continue
    fi
    name=$(entry "$prefix/share/applications/$p.desktop" Name)
    grep -q "^window \"$name\" " "$work/$p.info" ||
      fail "$p's window is not titled \"$name\" as its desktop entry says: $(head -1 "$work/$p.info")"
  done
  ;;
desktop)
  need desktop-file-validate
  prefix=$1
  for p in $programs; do
    file=$prefix/share/applications/$p.desktop
    desktop-file-validate "$file" > "$work/out" 2>&1 || true
    [ -s "$work/out" ] && fail "desktop-file-validate $file: $(cat "$work/out")"
    exec_=$(entry "$file" Exec)
    [ "$exec_" = "$p" ] && [ -x "$prefix/bin/$exec_" ] || fail "$file: Exec=$exec_ is not the installed $p"
    icon=$(entry "$file" Icon)
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$file: Icon=$icon is not installed"
  done
  ;;
man)
  need man
  prefix=$1
  for p in $programs; do
    page=$prefix/share/man/man1/$p.1.gz
    if ! MANWIDTH=80 man --warnings -l "$page" > "$work/page" 2> "$work/warnings"; then
      fail "man -l $page: $(cat "$work/warnings")"
      continue
    fi
    [ -s "$work/warnings" ] && fail "man warns about $page: $(cat "$work/warnings")"
    for text in "^NAME" "^ *$p  *- " "^ENVIRONMENT" "CURVES_DISPLAY" "CURVES_SCRIPT" "CURVES_SCALE" \
                "^HEADLESS SCRIPTS" "^EXIT STATUS" "^ *wait idle"; do
      grep -q -- "$text" "$work/page" || fail "$page: nothing matches /$text/"
    done
  done
  ;;
icons)
  need rsvg-convert convert
  prefix=$1
  for p in $programs; do
    icon=$prefix/share/icons/hicolor/scalable/apps/$p.svg
    # librsvg draws the SVG as a desktop does; the tile is white and grey,
    # and the share of coloured pixels is the figure's (from 15 to 33
    # percent for the three icons).
    rsvg-convert --width 64 --height 64 --background-color white --format png --output "$work/$p.png" \
      "$icon" 2> "$work/err" || {
      fail "$icon does not render: $(cat "$work/err")"
      continue
    }
    share=$(convert "$work/$p.png" -colorspace HSL -channel G -separate +channel -threshold 25% \
              -format '%[fx:round(100*mean)]' info: 2> "$work/err") || {
      fail "cannot measure the picture of $icon: $(cat "$work/err")"
      continue
    }
    [ "$share" -ge 5 ] || fail "$icon has $share percent coloured pixels: no figure on it"
  done
  ;;
package)
  need lintian dpkg-deb dpkg-shlibdeps
  tree=$1 rsrc=$2
  status=0
  "$source/tools/package.sh" "$tree" > "$work/log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    cat "$work/log" >&2
    fail "tools/package.sh ended with status $status"
  else
    sed -n '/^package: lintian/,$p' "$work/log"
  fi
  deb=$(ls "$tree"/curves_*.deb 2>/dev/null | head -1)
  if [ -z "$deb" ]; then
    fail "no curves_*.deb in $tree"
    exit 1
  fi
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libsdl2 libpng; do
    echo "$depends" | grep -q "$lib" || fail "the package does not depend on $lib: Depends: $depends"
  done
  for field in Maintainer Section Description; do
    [ -n "$(dpkg-deb -f "$deb" $field)" ] || fail "the package has no $field"
  done
  dpkg-deb -x "$deb" "$work/root"
  same_layout "$work/root" "usr/"
  resources_of "$work/root/usr/bin" "$rsrc"
  ;;
*)
  echo "usage: install-test.sh tree|files|resources|run|desktop|man|icons|package ARGS" >&2
  exit 2
  ;;
esac
exit $failed
