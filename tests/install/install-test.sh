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
#   install-test.sh desktop PREFIX        desktop-file-validate, Exec, Icon and
#                                         StartupWMClass
#   install-test.sh metainfo PREFIX       appstreamcli validates each AppStream
#                                         file and the tree; its launchable,
#                                         binary, name and screenshots are there
#   install-test.sh man PREFIX            man renders each page without warnings
#   install-test.sh icons PREFIX          each icon is an SVG that draws a figure,
#                                         each PNG is of its folder's size
#   install-test.sh kit PREFIX MOVED [FLAGS]
#                                         the kit's headers compile alone without
#                                         warnings; examples/press-line builds
#                                         through find_package in PREFIX (also in
#                                         a project of names of its own that the
#                                         find must leave alone) and through
#                                         pkg-config in MOVED (a tree installed
#                                         for another prefix), with FLAGS, and
#                                         draws its line headless
#   install-test.sh library PREFIX BUILD [KIND]
#                                         the installed libcurves-kit shows only the
#                                         API's names, has no debug information or
#                                         bytecode, a shared one its SONAME, and no
#                                         file of the kit names the source or BUILD
#                                         (unless KIND is "sanitized")
#   install-test.sh find-webp DIR         cmake/FindWebP.cmake finds and links the
#                                         libwebp that pkg-config names
#   install-test.sh subproject DIR        a project that adds the source with
#                                         add_subdirectory() gets curves::kit and
#                                         nothing of curves' tests, benchmarks,
#                                         build type or CPack
#   install-test.sh shared DIR            the kit built with BUILD_SHARED_LIBS and
#                                         installed stripped: the library and the
#                                         kit checks on it
#   install-test.sh strip BUILD PREFIX RSRC
#                                         cmake --install --strip: the programs
#                                         lose their symbols, keep their resource
#                                         block and run
#   install-test.sh package TREE RSRC     tools/package.sh: lintian finds no error
#                                         nor warning, the package holds the
#                                         layout under usr/
#   install-test.sh reproducible TREE_A TREE_B
#                                         tools/package.sh in two trees of their
#                                         own at once, one under umask 077: the
#                                         same bytes, stamped with the time of
#                                         the last commit
#   install-test.sh make-install BUILD RSRC
#                                         tools/install.sh (make install and
#                                         make uninstall) with DESTDIR into a
#                                         prefix that holds others' files
#   install-test.sh debian DIR RSRC       tools/deb.sh (make deb): the source
#                                         package and its binary ones build
#                                         lintian-clean, running the fast tests;
#                                         the programs keep their resource block,
#                                         the autopkgtests pass on the packages,
#                                         the kit serves a program (the kit
#                                         check) with all it needs among the
#                                         -dev package's dependencies
#   install-test.sh source DIR            dpkg-buildpackage -S in a copy of the
#                                         tree with builds and modules in it: the
#                                         tarball holds the source alone, and the
#                                         source package is lintian-clean
#   install-test.sh build-deps [CONTROL]  debian/control's Build-Depends and the
#                                         Makefile's lists agree
#   install-test.sh versions PREFIX VERSION
#                                         tools/version.sh agrees with VERSION,
#                                         so do the installed files (Version.h,
#                                         the manual pages' dates); it fails
#                                         when a file of the version disagrees
#   install-test.sh run-script BIN        tools/run.sh (make run) with a DISPLAY
#                                         that no X server answers, and headless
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

# The sizes of each program's PNG icons.
icon_sizes="48 64 128 256"

# The AppStream id of a program: example.c_seed_9537a72a.curves.curve_sweep.
appstream_id() {
  echo "example.c_seed_9537a72a.curves.$(echo "$1" | tr - _)"
}

# Where an install puts libraries under its prefix: CMake's
# CMAKE_INSTALL_LIBDIR, lib unless the build says (a Debian build says
# lib/x86_64-linux-gnu).
libdir=${CURVES_LIBDIR:-lib}

# The kit's headers, as installed in include/curves/.
kit_headers="AppDefs.h Application.h GraphicsDefs.h Handler.h InterfaceDefs.h Looper.h Message.h Point.h Rect.h
  SupportDefs.h Version.h View.h Window.h"

# The files of the kit for other programs (the development component),
# under a prefix whose libraries go to $libdir.  The CMake package's file of
# one build type is named after it: curvesTargets-CONFIG.cmake here.
kit_layout() {
  for h in $kit_headers; do
    echo "include/curves/$h"
  done
  echo "$libdir/libcurves-kit.a"
  echo "$libdir/pkgconfig/curves-kit.pc"
  # FindWebP.cmake: the find module of libwebp, which the kit calls.
  for f in FindWebP curvesConfig curvesConfigVersion curvesTargets curvesTargets-CONFIG; do
    echo "$libdir/cmake/curves/$f.cmake"
  done
  echo "share/doc/curves/kit.md"
}

# The files an install puts under its prefix, sorted: the programs' and,
# unless $1 is "programs" (the package), the kit's.  The package has
# Debian's copyright file and changelog where an install has the licence,
# the README and the changelog of the source.
layout() {
  if [ "${1:-}" = programs ]; then
    echo "share/doc/curves/changelog.gz"
    echo "share/doc/curves/copyright"
  else
    kit_layout
    echo "share/doc/curves/CHANGELOG.md"
    echo "share/doc/curves/LICENSE"
    echo "share/doc/curves/README.md"
  fi
  for p in $programs; do
    echo "bin/$p"
    echo "share/applications/$p.desktop"
    echo "share/icons/hicolor/scalable/apps/$p.svg"
    for size in $icon_sizes; do
      echo "share/icons/hicolor/${size}x$size/apps/$p.png"
    done
    echo "share/man/man1/$p.1.gz"
    echo "share/metainfo/$(appstream_id "$p").metainfo.xml"
  done
}

# The regular files under a folder, relative to it, sorted.
files_under() {
  (cd "$1" && find . -type f -o -type l) | sed 's|^\./||; s|/curvesTargets-[a-z]*\.cmake$|/curvesTargets-CONFIG.cmake|' |
    LC_ALL=C sort
}

# Compares the files under $1 with the layout under the prefix $2, of the
# programs alone when $3 is "programs".
same_layout() {
  layout "${3:-}" | sed "s|^|$2|" | LC_ALL=C sort > "$work/expected"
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

# Runs every program in $1 on the headless display; it must answer and close.
runs_headless() {
  for p in $programs; do
    printf "%s\n" "info $work/$p.info" "press 30 40" close > "$work/$p.script"
    status=0
    CURVES_DISPLAY=headless CURVES_SCRIPT="$work/$p.script" "$1/$p" 2> "$work/$p.err" || status=$?
    if [ $status -ne 0 ] || [ ! -s "$work/$p.info" ]; then
      fail "$1/$p ended with status $status on the headless display: $(cat "$work/$p.err")"
    fi
  done
}

# True when the ELF file $1 has a symbol table.
has_symbols() {
  readelf -S --wide "$1" | grep -q ' \.symtab '
}

# A free X display number with no server behind it: neither a socket nor a
# lock file.
free_display() {
  n=99
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do
    n=$((n + 1))
  done
  echo ":$n"
}

# The value of KEY in the desktop entry $1.
entry() {
  sed -n "s/^$2=//p" "$1"
}

# Fills the folder $1 with links to every program of the PATH but those
# whose names match the patterns after it, for a PATH that has none of them.
path_without() {
  folder=$1
  shift
  mkdir -p "$folder"
  echo "$PATH" | tr ':' '\n' | while read -r dir; do
    [ -d "$dir" ] || continue
    for program in "$dir"/*; do
      name=${program##*/}
      for pattern in "$@"; do
        case $name in $pattern) continue 2 ;; esac
      done
      if [ -x "$program" ] && [ ! -e "$folder/$name" ]; then
        ln -s "$program" "$folder/"
      fi
    done
  done
}

# A PATH without pkg-config, in the folder $1.
without_pkg_config() {
  path_without "$1" pkg-config pkgconf '*-pkg-config' '*-pkgconf'
}

# The installed packages that the packages named depend on, and theirs,
# with them: one name a line.
depends_closure() {
  todo="$*" seen=" "
  while [ -n "$(echo $todo)" ]; do
    set -- $todo
    package=$1
    shift
    todo="$*"
    case $seen in *" $package "*) continue ;; esac
    seen="$seen$package "
    todo="$todo $(dpkg-query -W -f '${Depends},${Pre-Depends}' "$package" 2>/dev/null |
                  tr ',|' '\n\n' | sed 's/(.*//; s/:any//; s/ //g' | grep . | tr '\n' ' ')"
  done
  echo $seen | tr ' ' '\n'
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
  for gz in "$prefix"/share/man/man1/*.gz; do
    gzip -t "$gz" 2>/dev/null || fail "$gz is not gzip data"
  done
  # The documents are the source's own.
  for doc in LICENSE README.md CHANGELOG.md docs/kit.md; do
    cmp -s "$source/$doc" "$prefix/share/doc/curves/${doc#docs/}" ||
      fail "$prefix/share/doc/curves/${doc#docs/} is not the source's $doc"
  done
  ;;
resources)
  resources_of "$1/bin" "$2"
  ;;
run)
  prefix=$1
  runs_headless "$prefix/bin"
  for p in $programs; do
    [ -s "$work/$p.info" ] || continue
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
    for size in $icon_sizes; do
      [ -f "$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png" ] ||
        fail "$file: Icon=$icon has no ${size}x$size PNG"
    done
    # The program names its windows' class after itself (WM_CLASS, the
    # Wayland app id), so a desktop matches them to this entry.
    [ "$(entry "$file" StartupWMClass)" = "$p" ] ||
      fail "$file: StartupWMClass=$(entry "$file" StartupWMClass) is not the program's name, $p"
  done
  ;;
metainfo)
  need appstreamcli identify
  prefix=$1
  for p in $programs; do
    file=$prefix/share/metainfo/$(appstream_id "$p").metainfo.xml
    if [ ! -f "$file" ]; then
      fail "$p has no AppStream file $file"
      continue
    fi
    status=0
    appstreamcli validate --pedantic --no-net "$file" > "$work/out" 2>&1 || status=$?
    # Infos pass (an id under .example is "maybe not reverse-DNS", and
    # Debian 12's appstream does not know <developer> yet); an error, a
    # warning or a pedantic finding does not.
    if [ $status -ne 0 ] || grep -q '^ *[EWP]: ' "$work/out"; then
      fail "appstreamcli validate --pedantic $file: $(cat "$work/out")"
    fi
    launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$file")
    [ "$launchable" = "$p.desktop" ] && [ -f "$prefix/share/applications/$launchable" ] ||
      fail "$file: the launchable \"$launchable\" is not the installed $p.desktop"
    binary=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$file")
    [ "$binary" = "$p" ] && [ -x "$prefix/bin/$binary" ] || fail "$file: the binary \"$binary\" is not the installed $p"
    name=$(sed -n 's|^  <name>\(.*\)</name>$|\1|p' "$file")
    [ "$name" = "$(entry "$prefix/share/applications/$p.desktop" Name)" ] ||
      fail "$file: the name \"$name\" is not the desktop entry's"
    # Each screenshot is a picture of the source's docs/, under the homepage.
    homepage=$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$file")
    shots=$(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$file")
    [ -n "$shots" ] || fail "$file has no screenshot"
    for url in $shots; do
      path=${url#"$homepage"/}
      if [ "$path" = "$url" ] || [ "$(identify -format %m "$source/$path" 2>/dev/null)" != PNG ]; then
        fail "$file: the screenshot $url is not a PNG of the source under the homepage $homepage"
      fi
    done
  done
  # The whole tree as a software centre's indexer reads it: each entry's
  # desktop file and icons with it.
  status=0
  appstreamcli validate-tree --pedantic --no-net "$prefix" > "$work/out" 2>&1 || status=$?
  if [ $status -ne 0 ] || grep -q '^ *[EWP]: ' "$work/out"; then
    fail "appstreamcli validate-tree $prefix: $(cat "$work/out")"
  fi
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
    for text in "^NAME" "^ *$p  *- " "^ENVIRONMENT" "CURVES_DISPLAY" "CURVES_SCRIPT" "CURVES_SCALE" "CURVES_RATE" \
                "SDL_VIDEODRIVER" "SDL_RENDER_DRIVER" \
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
    # Each PNG is as large as the folder of its size says.
    for size in $icon_sizes; do
      png=$prefix/share/icons/hicolor/${size}x$size/apps/$p.png
      found=$(identify -format '%w %h %m' "$png" 2>&1) || found="unreadable: $found"
      [ "$found" = "$size $size PNG" ] || fail "$png is not a $size x $size PNG: $found"
    done
  done
  ;;
kit)
  need c++ cmake ninja pkg-config convert
  prefix=$1 moved=$2 flags=${3:-}
  # Each header compiles alone, warnings as errors, included as the kit's
  # own programs include it and as <curves/NAME.h>.
  # (All at once: each compile takes a while.)
  n=0
  pids=""
  for h in $kit_headers; do
    for form in "-I $prefix/include/curves|$h" "-I $prefix/include|curves/$h"; do
      n=$((n + 1))
      echo "#include <${form#*|}>" > "$work/header-$n.cpp"
      echo "#include <${form#*|}> with ${form%%|*}" > "$work/header-$n.what"
      c++ -std=c++20 -Wall -Wextra -Werror $flags ${form%%|*} -fsyntax-only "$work/header-$n.cpp" \
        > "$work/header-$n.out" 2>&1 &
      pids="$pids $!:$n"
    done
  done
  for entry in $pids; do
    wait "${entry%%:*}" || fail "$(cat "$work/header-${entry#*:}.what") does not compile cleanly: $(cat "$work/header-${entry#*:}.out")"
  done
  # What a project of its own meets, each built with FLAGS and run below:
  #   cmake       examples/press-line through find_package(curves 0.3),
  #               without pkg-config
  #   consumer    the same program in tests/install/consumer, a project that
  #               found libpng itself and has names the kit uses inside, and
  #               must find its variables as they were
  #   pc          through a plain `pkg-config --cflags --libs curves-kit`, from
  #               a tree installed for another prefix (MOVED), which the file
  #               finds relative to itself
  #   pc-static   the same with `pkg-config --static`
  example=$source/examples/press-line
  # No pkg-config: none on the PATH, and none where CMake looks besides
  # (FindPkgConfig takes PKG_CONFIG_EXECUTABLE as found, and it is not there).
  without_pkg_config "$work/nopc"
  for build in cmake consumer; do
    project=$example
    [ $build = consumer ] && project=$here/consumer
    if ! PATH=$work/nopc cmake -S "$project" -B "$work/$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
           -DPKG_CONFIG_EXECUTABLE="$work/nopc/pkg-config" \
           -DEXAMPLE="$example" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror $flags" \
           -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$work/out" 2>&1 ||
       ! PATH=$work/nopc cmake --build "$work/$build" >> "$work/out" 2>&1; then
      fail "$project does not build through find_package(curves) in $prefix without pkg-config: $(cat "$work/out")"
    fi
  done
  pc=$(find "$moved" -name curves-kit.pc | head -1)
  pcdir=$(dirname "${pc:-$moved/lib/pkgconfig/curves-kit.pc}")
  for build in pc pc-static; do
    mkdir -p "$work/$build"
    static=""
    [ $build = pc-static ] && static=--static
    if ! cflags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags curves-kit 2>&1) ||
       ! libs=$(PKG_CONFIG_PATH=$pcdir pkg-config $static --libs curves-kit 2>&1) ||
       ! c++ -std=c++20 -Wall -Wextra -Werror $flags $cflags "$example/main.cpp" -o "$work/$build/press-line" $libs \
           > "$work/out" 2>&1; then
      fail "examples/press-line does not build through pkg-config $static curves-kit in $moved: $cflags $libs $(cat "$work/out")"
    fi
  done
  # Each runs on the headless display: a press at (30, 40) draws one line,
  # blue, from the view's middle (100, 75) to it, and nothing else.  With a
  # shared library installed, each program records its name and finds it
  # where it is installed.
  shared=$(find "$moved" "$prefix" -name 'libcurves-kit.so.*' -type f | head -1)
  soname=""
  [ -z "$shared" ] || soname=$(readelf -dW "$shared" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
  for build in cmake consumer pc pc-static; do
    program=$work/$build/press-line
    [ -x "$program" ] || continue
    if [ -n "$soname" ] && ! readelf -dW "$program" | grep -q "(NEEDED).*\[$soname\]"; then
      fail "press-line built through $build does not use the shared library $soname"
    fi
    printf '%s\n' record "press 30 40" "wait idle" "digest $work/$build.digest" "snapshot $work/$build.png" \
      > "$work/script"
    status=0
    LD_LIBRARY_PATH=$(dirname "${shared:-/}") CURVES_DISPLAY=headless CURVES_SCRIPT="$work/script" "$program" \
      > "$work/out" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
      fail "press-line built through $build ended with status $status: $(cat "$work/out")"
      continue
    fi
    grep -qx 'segment 2 press 30 40 ops 1 fnv1a64 [0-9a-f]\{16\}' "$work/$build.digest" ||
      fail "press-line built through $build drew other than one line for the press: $(cat "$work/$build.digest")"
    for pixel in "100,75 srgb(0,0,255)" "30,40 srgb(0,0,255)" "70,60 srgb(0,0,255)" "30,75 srgb(255,255,255)"; do
      seen=$(convert "$work/$build.png" -format "%[pixel:p{${pixel% *}}]" info: 2>&1)
      [ "$seen" = "${pixel#* }" ] || fail "press-line built through $build: pixel (${pixel% *}) is $seen, not ${pixel#* }"
    done
    if [ -f "$work/cmake.digest" ] && ! cmp -s "$work/cmake.digest" "$work/$build.digest"; then
      fail "press-line built through $build and through cmake drew differently: $(cat "$work/cmake.digest" "$work/$build.digest")"
    fi
  done
  ;;
library)
  need nm readelf c++filt
  prefix=$1 build=$2 kind=${3:-plain}
  # Only the API's names are global in the installed library: its classes
  # (B...), with their vtables and type information, its constants (B_...,
  # which an optimised build leaves out) and be_app (with the indicator
  # AddressSanitizer gives a global, __odr_asan.be_app).  Besides
  # them only the standard library's templates: in the archive weak copies
  # of them, and of the compiler's own (DW.ref.), which the linker merges
  # with the program's; in a shared library those it exports as any C++
  # library does, which the program's copies stand in for.
  libraries=$(find "$prefix" -name 'libcurves-kit.*' -type f | LC_ALL=C sort)
  [ -n "$libraries" ] || fail "no libcurves-kit in $prefix"
  for library in $libraries; do
    case $library in
    *.a)
      symbols=$(nm -g --defined-only "$library")
      standard='^[WVu] _Z(Z|GVZ|T[VIS])?N?K?(St|9__gnu_cxx)'
      ;;
    *)
      symbols=$(nm -D --defined-only "$library")
      standard='^[A-Za-z] _Z(Z|GVZ|T[VIS])?N?K?(St|9__gnu_cxx)'
      ;;
    esac
    # "TYPE MANGLED DEMANGLED" a line; nm's member headers and blank lines
    # have no type.
    printf '%s\n' "$symbols" | awk 'NF == 3 { print $2, $3 }' > "$work/mangled"
    cut -d' ' -f2 "$work/mangled" | c++filt > "$work/demangled"
    paste -d' ' "$work/mangled" "$work/demangled" |
      grep -v -E -e '^[A-Za-z] [^ ]+ ((typeinfo|typeinfo name|vtable|VTT|guard variable) for |(non-)?virtual thunk to )?B[A-Z][A-Za-z]*(::| *$)' \
                 -e '^[A-Za-z] (__odr_asan\.)?be_app (__odr_asan\.)?be_app$' -e '^[A-Za-z] B_[A-Z0-9_]+ B_[A-Z0-9_]+$' \
                 -e "$standard" -e '^[WVu] DW\.ref\.' > "$work/beyond" || true
    [ -s "$work/beyond" ] && fail "$library shows names beyond the API (type, name):
$(cut -d' ' -f1,3- "$work/beyond" | head -40)"
    # No debug information, no bytecode of the optimiser.
    sections=$(readelf -SW "$library" | grep -o -E '\.(debug_[a-z_]*|gnu\.lto_[^ ]*|gnu\.debuglto_[^ ]*)' | sort -u | head -5)
    [ -z "$sections" ] || fail "$library carries sections only the build needs: $(echo $sections)"
    case $library in
    *.so.*)
      soname=$(readelf -dW "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
      [ -n "$soname" ] && [ -e "$(dirname "$library")/$soname" ] ||
        fail "$library has no SONAME beside it: \"$soname\""
      ;;
    esac
  done
  # Nothing of the kit names the folders it was built in; but a sanitizer's
  # build (KIND "sanitized"), whose instrumentation records where each
  # global of the source is, and which is never shipped.
  [ "$kind" = sanitized ] && exit $failed
  for tree in "$source" "$build"; do
    found=$(grep -r -l -a -F "$tree" "$prefix/include" "$prefix"/lib* 2>/dev/null || true)
    [ -z "$found" ] || fail "these files of the kit name $tree: $(echo $found)"
  done
  ;;
find-webp)
  need c++ cmake ninja pkg-config
  dir=$1
  # libwebp by cmake/FindWebP.cmake with no pkg-config on the PATH: the
  # program linked by its targets prints the versions pkg-config says.
  expected=$(pkg-config --modversion libwebp libwebpmux libwebpdemux 2>/dev/null) || {
    echo "SKIP: libwebp-dev is not installed" >&2
    exit 77
  }
  rm -rf --one-file-system "$dir"
  without_pkg_config "$work/nopc"
  if ! PATH=$work/nopc cmake -S "$here/webp" -B "$dir" -G Ninja -DCURVES_SOURCE="$source" > "$dir.log" 2>&1 ||
     ! PATH=$work/nopc cmake --build "$dir" >> "$dir.log" 2>&1; then
    fail "libwebp is not found and linked by cmake/FindWebP.cmake: $(tail -20 "$dir.log")"
    exit 1
  fi
  found=$("$dir/webp-versions" 2>&1) || fail "webp-versions: $found"
  [ "$found" = "$expected" ] || fail "the libraries FindWebP found are of versions $(echo $found), not $(echo $expected)"
  ;;
subproject)
  need c++ cmake ninja pkg-config
  dir=$1
  # The kit from its source in a project of its own (tests/install/subproject)
  # that has no GoogleTest and no Google Benchmark to find: the kit's tests
  # and benchmarks are left out, so nothing asks for them.
  rm -rf --one-file-system "$dir"
  if ! cmake -S "$here/subproject" -B "$dir" -G Ninja -DCURVES_SOURCE="$source" \
         -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON > "$dir.log" 2>&1 ||
     ! cmake --build "$dir" --target press-line >> "$dir.log" 2>&1; then
    fail "a project that adds the kit with add_subdirectory() does not build: $(tail -30 "$dir.log")"
    exit 1
  fi
  # The project's tests are its own; its build type and packaging too.
  tests=$(ctest --test-dir "$dir" -N | sed -n 's/^ *Test *#[0-9]*: //p' | tr '\n' ' ')
  [ "$tests" = "parent.press-line " ] || fail "the project's tests are not its own alone: $tests"
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/CMakeCache.txt")
  [ -z "$type" ] || fail "the kit set the project's CMAKE_BUILD_TYPE to \"$type\""
  [ ! -e "$dir/CPackConfig.cmake" ] || fail "the kit wrote CPack's settings into the project"
  printf '%s\n' record "press 30 40" "wait idle" "digest $dir/press-line.digest" > "$dir/press-line.script"
  status=0
  CURVES_DISPLAY=headless CURVES_SCRIPT="$dir/press-line.script" "$dir/press-line" > "$work/out" 2>&1 || status=$?
  [ $status -eq 0 ] && grep -qx 'segment 2 press 30 40 ops 1 fnv1a64 [0-9a-f]\{16\}' "$dir/press-line.digest" ||
    fail "press-line on the kit of add_subdirectory() ended with status $status without its line: $(cat "$work/out")"
  ;;
shared)
  need c++ cmake ninja pkg-config nm readelf
  dir=$1
  # The kit as a shared library (BUILD_SHARED_LIBS), installed stripped as
  # a distribution installs it, serves a program as the static one does and
  # shows only the API's names.
  rm -rf --one-file-system "$dir"
  if ! cmake -S "$source" -B "$dir/build" -G Ninja -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DCURVES_BENCH=OFF \
         > "$dir.log" 2>&1 ||
     ! cmake --build "$dir/build" --target curves_kit_public >> "$dir.log" 2>&1 ||
     ! cmake --install "$dir/build" --prefix "$dir/prefix" --component development --strip >> "$dir.log" 2>&1; then
    fail "the kit as a shared library does not build and install: $(tail -30 "$dir.log")"
    exit 1
  fi
  "$0" library "$dir/prefix" "$dir/build" || failed=1
  "$0" kit "$dir/prefix" "$dir/prefix" || failed=1
  ;;
strip)
  need readelf
  build=$1 prefix=$2 rsrc=$3
  for p in $programs; do
    has_symbols "$build/bin/$p" ||
      fail "$build/bin/$p has no symbol table, so stripping it shows nothing; use a tree linked with symbols"
  done
  [ $failed -eq 0 ] || exit 1
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" --strip > "$work/log" 2>&1 || {
    cat "$work/log" >&2
    fail "cmake --install $build --prefix $prefix --strip"
    exit 1
  }
  for p in $programs; do
    ! has_symbols "$prefix/bin/$p" || fail "cmake --install --strip left the symbol table in $prefix/bin/$p"
  done
  resources_of "$prefix/bin" "$rsrc"
  runs_headless "$prefix/bin"
  ;;
make-install)
  build=$1 rsrc=$2
  # A user's own prefix, under a DESTDIR, that already holds files of other
  # programs: install puts the layout there, uninstall takes exactly that
  # away again and leaves the others.
  prefix=/home/user/.local
  root=$work/dest$prefix
  mkdir -p "$root/bin" "$root/share/applications" "$root/share/doc/other"
  echo other > "$root/bin/other"
  echo other > "$root/share/applications/other.desktop"
  echo other > "$root/share/doc/other/README"
  others="bin/other share/applications/other.desktop share/doc/other/README"
  if ! DESTDIR=$work/dest "$source/tools/install.sh" install "$build" "$prefix" > "$work/out" 2>&1; then
    fail "DESTDIR=$work/dest tools/install.sh install $build $prefix: $(cat "$work/out")"
    exit 1
  fi
  { layout; printf '%s\n' $others; } | sed "s|^|home/user/.local/|" | LC_ALL=C sort > "$work/expected"
  files_under "$work/dest" > "$work/found"
  cmp -s "$work/expected" "$work/found" ||
    fail "make install did not put the layout beside the other files: $(diff "$work/expected" "$work/found")"
  for p in $programs; do
    ! has_symbols "$root/bin/$p" || fail "make install left the symbol table in $root/bin/$p"
  done
  resources_of "$root/bin" "$rsrc"
  runs_headless "$root/bin"
  if ! DESTDIR=$work/dest "$source/tools/install.sh" uninstall "$build" "$prefix" > "$work/out" 2>&1; then
    fail "tools/install.sh uninstall: $(cat "$work/out")"
    exit 1
  fi
  printf 'home/user/.local/%s\n' $others | LC_ALL=C sort > "$work/expected"
  files_under "$work/dest" > "$work/found"
  cmp -s "$work/expected" "$work/found" ||
    fail "make uninstall did not leave exactly the other files: $(diff "$work/expected" "$work/found")"
  for folder in include/curves $libdir/cmake/curves share/doc/curves; do
    [ ! -e "$root/$folder" ] || fail "make uninstall left the folder $root/$folder"
  done
  [ -d "$root/share/applications" ] || fail "make uninstall removed the shared folder $root/share/applications"
  # A prefix that is not absolute: one line, status 2, nothing installed.
  status=0
  DESTDIR=$work/bad "$source/tools/install.sh" install "$build" relative/prefix > "$work/out" 2>&1 || status=$?
  [ $status -eq 2 ] && [ "$(grep -c . "$work/out")" -eq 1 ] && [ ! -e "$work/bad" ] ||
    fail "install into a relative prefix: status $status, not one line and status 2: $(cat "$work/out")"
  ;;
debian)
  need dpkg-buildpackage dpkg-deb lintian git readelf
  dir=$1 rsrc=$2
  # The source package, built as Debian builds it; lintian finds nothing to
  # warn about (tools/deb.sh).
  status=0
  "$source/tools/deb.sh" "$dir" > "$dir.log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    tail -40 "$dir.log" >&2
    fail "tools/deb.sh $dir ended with status $status (log: $dir.log)"
    exit 1
  fi
  sed -n '/^deb: lintian/,$p' "$dir.log"
  # The build ran the tests that need no display, browser or network.
  grep -E '^100% tests passed, 0 tests failed out of [0-9]+$' "$dir.log" ||
    fail "the package's build ran no tests (log: $dir.log)"
  version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
  [ -f "$dir/curves_$version.dsc" ] || fail "dpkg-buildpackage made no source package curves_$version.dsc in $dir"
  for package in curves libcurves-kit-dev; do
    deb=$(ls "$dir/${package}_${version}"_*.deb 2>/dev/null | head -1)
    if [ -z "$deb" ]; then
      fail "dpkg-buildpackage made no $package package in $dir"
      exit 1
    fi
    dpkg-deb -x "$deb" "$work/root"
  done
  # Stripped by dh_strip, and the resource block written again after it.
  for p in $programs; do
    ! has_symbols "$work/root/usr/bin/$p" || fail "the package's $p has a symbol table"
  done
  resources_of "$work/root/usr/bin" "$rsrc"
  # The autopkgtest, on the programs and manual pages of the package.
  PATH=$work/root/usr/bin:$PATH MANPATH=$work/root/usr/share/man AUTOPKGTEST_TMP=$(mktemp -d -p "$work") \
    "$source/debian/tests/man-examples" > "$work/out" 2>&1 || fail "debian/tests/man-examples: $(cat "$work/out")"
  # The kit of libcurves-kit-dev serves a program as an install's does, and
  # its autopkgtests pass on it: built by CMake with no pkg-config on the
  # PATH, and by pkg-config.
  "$0" kit "$work/root/usr" "$work/root/usr" || failed=1
  without_pkg_config "$work/nopc"
  for how in cmake pkg-config; do
    path=$PATH
    [ $how = cmake ] && path=$work/nopc
    PATH=$path CURVES_ROOT=$work/root/usr AUTOPKGTEST_TMP=$(mktemp -d -p "$work") \
      "$source/debian/tests/build-example" $how > "$work/out" 2>&1 ||
      fail "debian/tests/build-example $how: $(cat "$work/out")"
  done
  # What find_package(curves) finds besides the kit comes from the packages
  # libcurves-kit-dev depends on: each file CMake found for it (libpng, its
  # zlib, and pkg-config if it looked for it, which CMake finds in /usr/bin
  # whatever the PATH) belongs to one of them.  (A folder, such as
  # /usr/include, belongs to many.)
  mkdir -p "$work/deps"
  if PATH=$work/nopc cmake -S "$source/examples/press-line" -B "$work/deps" -G Ninja \
       -DCMAKE_PREFIX_PATH="$work/root/usr" > "$work/out" 2>&1; then
    deb=$(ls "$dir/libcurves-kit-dev_${version}"_*.deb | head -1)
    depends_closure $(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/ //g') > "$work/closure"
    sed -n 's/^\([A-Za-z0-9_]*\):\(FILEPATH\|PATH\)=\(\/.*\)$/\1 \3/p' "$work/deps/CMakeCache.txt" |
      grep -v -e '^CMAKE_' -e '^curves_DIR ' | while read -r entry path; do
        [ -f "$path" ] || continue
        owner=$(dpkg-query -S "$path" 2>/dev/null | head -1 | sed 's/[:,].*//') || true
        [ -z "$owner" ] || grep -qx "$owner" "$work/closure" ||
          echo "$entry=$path is of $owner, which libcurves-kit-dev does not depend on"
      done > "$work/missing"
    [ ! -s "$work/missing" ] || fail "$(cat "$work/missing")"
  else
    fail "examples/press-line does not configure against libcurves-kit-dev: $(cat "$work/out")"
  fi
  # The kit's manual is in libcurves-kit-dev.
  ls "$work/root/usr/share/doc/libcurves-kit-dev/kit.md"* > /dev/null 2>&1 ||
    fail "libcurves-kit-dev has no kit.md in /usr/share/doc/libcurves-kit-dev"
  ;;
source)
  need dpkg-buildpackage dpkg-source lintian git
  dir=$1
  # The source package built straight from a work tree that has been used:
  # builds, the page server's modules and a cache lie in it, as they do in
  # a developer's.  The tarball holds the source alone, every file of it,
  # and lintian finds nothing to warn about in the source package.
  version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
  tree=$dir/curves-$version
  rm -rf --one-file-system "$dir"
  mkdir -p "$tree"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    xargs -0 cp --parents -P --preserve=mode -t "$tree")
  # All but git's own files, which dpkg-source leaves out as it leaves out
  # every version control system's.
  (cd "$tree" && find . \( -type f -o -type l \) ! -name '.git*') | sed 's|^\./||' | LC_ALL=C sort > "$work/expected"
  for leftover in build/default/bin/curve-sweep build/deb/curves_$version.dsc web/node_modules/send/index.js \
                  .cache/clangd/index Testing/Temporary/LastTest.log compile_commands.json; do
    mkdir -p "$tree/$(dirname "$leftover")"
    echo leftover > "$tree/$leftover"
  done
  if ! (cd "$tree" && dpkg-buildpackage -S -us -uc -d) > "$dir.log" 2>&1; then
    fail "dpkg-buildpackage -S in a used tree failed: $(tail -20 "$dir.log")"
    exit 1
  fi
  tar -tJf "$dir/curves_$version.tar.xz" | grep -v '/$' | sed "s|^curves-$version/||" | LC_ALL=C sort > "$work/found"
  cmp -s "$work/expected" "$work/found" ||
    fail "the source package's tarball is not the source (- missing, + more): $(diff "$work/expected" "$work/found" | grep '^[<>]' | sed 's/^</-/; s/^>/+/' | head -20 | tr '\n' ' ')"
  status=0
  lintian --fail-on error,warning --display-info "$dir/curves_$version.dsc" || status=$?
  [ $status -eq 0 ] || fail "lintian finds errors or warnings in the source package curves_$version.dsc"
  ;;
build-deps)
  # debian/control's Build-Depends name the packages the Makefile's
  # PROGRAM_DEPS install, and debhelper-compat, which DEB_DEPS's debhelper
  # provides, and, marked <!nocheck>, those of CHECK_DEPS; versions and
  # architectures aside.
  control=${1:-$source/debian/control}
  awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
       on && /^[ \t]/ { print; next }
       { on = 0 }' "$control" | tr ',' '\n' | tr -d ' \t' | grep . > "$work/entries"
  for list in PROGRAM_DEPS CHECK_DEPS; do
    if [ $list = CHECK_DEPS ]; then
      grep -F '<!nocheck>' "$work/entries" || true
    else
      grep -v -F '<!nocheck>' "$work/entries" || true
    fi | sed 's/[[(<].*//' | LC_ALL=C sort > "$work/control"
    { make --no-print-directory -s -C "$source" list-deps LIST=$list | tr ' ' '\n'
      [ $list = CHECK_DEPS ] || echo debhelper-compat; } | grep . | LC_ALL=C sort > "$work/makefile"
    cmp -s "$work/control" "$work/makefile" ||
      fail "Build-Depends of $control and the Makefile's $list differ (- Makefile only, + control only): $(diff "$work/makefile" "$work/control" | grep '^[<>]' | sed 's/^</-/; s/^>/+/' | tr '\n' ' ')"
  done
  # debian/rules builds and runs the fast tests unless DEB_BUILD_OPTIONS
  # has nocheck, as many at once as parallel= says.  One case a line: the
  # options, then what the configure and the test steps run.
  while IFS='|' read -r options configure test; do
    # (Not the options of a make this runs in, as in a package's build.)
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL DEB_BUILD_OPTIONS="$options" make --no-print-directory -s -n \
      -C "$source" -f debian/rules override_dh_auto_configure override_dh_auto_test > "$work/out" 2>&1 || true
    expected=$(printf '%s\n%s' "dh_auto_configure -- $configure" "$test")
    [ "$(cat "$work/out")" = "$expected" ] ||
      fail "debian/rules with DEB_BUILD_OPTIONS=\"$options\" runs, not what is expected:
$(cat "$work/out")"
  done <<CASES
|-DBUILD_TESTING=ON -DCURVES_BENCH=OFF|ctest --test-dir debian/build --label-regex '^fast\$' --output-on-failure -j1
parallel=3 terse|-DBUILD_TESTING=ON -DCURVES_BENCH=OFF|ctest --test-dir debian/build --label-regex '^fast\$' --output-on-failure -j3
nocheck parallel=3|-DBUILD_TESTING=OFF -DCURVES_BENCH=OFF|echo "DEB_BUILD_OPTIONS has nocheck: the tests are not built"
CASES
  # Where there is no dpkg (another distribution), the check of the
  # packages says so in one line, and SKIP_DEPS=1 leaves it out.
  path_without "$work/nodpkg" 'dpkg*' 'apt*'
  status=0
  PATH=$work/nodpkg make --no-print-directory -s -C "$source" deps > "$work/out" 2>&1 || status=$?
  [ $status -ne 0 ] && [ "$(grep -c '^curves: ' "$work/out")" -eq 1 ] && grep -q '^curves: .*SKIP_DEPS=1' "$work/out" ||
    fail "make deps without dpkg: status $status, not one line that names SKIP_DEPS=1: $(cat "$work/out")"
  status=0
  PATH=$work/nodpkg make --no-print-directory -s -C "$source" deps SKIP_DEPS=1 > "$work/out" 2>&1 || status=$?
  [ $status -eq 0 ] || fail "make deps SKIP_DEPS=1 without dpkg: status $status: $(cat "$work/out")"
  make --no-print-directory -s -C "$source" list-deps LIST=DEB_DEPS | tr ' ' '\n' | grep -qx debhelper ||
    fail "the Makefile's DEB_DEPS do not install debhelper, which provides debhelper-compat"
  make --no-print-directory -s -C "$source" list-deps LIST=BUILD_DEPS | tr ' ' '\n' | LC_ALL=C sort > "$work/build"
  [ -z "$(LC_ALL=C comm -23 "$work/makefile" "$work/build" | grep -vx debhelper-compat)" ] ||
    fail "the Makefile's BUILD_DEPS leave out packages of PROGRAM_DEPS"
  ;;
versions)
  # tools/version.sh (make version) finds the tree's version in agreement,
  # and the installed AppStream files and pkg-config file say it too.
  prefix=$1 version=$2
  out=$("$source/tools/version.sh" 2>&1) || fail "tools/version.sh: $out"
  case $out in
  "curves $version"*) ;;
  *) fail "tools/version.sh says \"$out\", not curves $version" ;;
  esac
  for p in $programs; do
    file=$prefix/share/metainfo/$(appstream_id "$p").metainfo.xml
    first=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$file" | head -1)
    [ "$first" = "$version" ] || fail "$file: the latest release is \"$first\", not $version"
  done
  pc=$(sed -n 's/^Version: //p' "$prefix/$libdir/pkgconfig/curves-kit.pc")
  [ "$pc" = "$version" ] || fail "curves-kit.pc says version $pc, not $version"
  # <curves/Version.h> as a program reads it.
  header=$prefix/include/curves/Version.h
  parts=$(sed -n 's/^#define CURVES_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$header" | paste -sd .)
  [ "$parts" = "$version" ] && grep -qx "#define CURVES_VERSION_STRING \"$version\"" "$header" ||
    fail "$header says version $parts, not $version"
  # The manual pages say the version and the day of the latest release.
  day=$(sed -n 's/^## \[[0-9.]*\] - \([0-9-]*\)$/\1/p' "$source/CHANGELOG.md" | head -1)
  for p in $programs; do
    th=$(gzip -dc "$prefix/share/man/man1/$p.1.gz" | head -1)
    [ "$th" = ".TH $(echo "$p" | tr a-z A-Z) 1 $day \"curves $version\" \"User Commands\"" ] ||
      fail "$p.1 is not dated by the release of $day: $th"
  done
  # A tree whose files of the version disagree: one line, status 1.  One
  # case a line: the file, the sed that makes it disagree.
  while IFS='|' read -r file edit; do
    rm -rf "$work/tree"
    mkdir -p "$work/tree/debian" "$work/tree/kit/include"
    cp "$source/CMakeLists.txt" "$source/CHANGELOG.md" "$work/tree/"
    cp "$source/debian/changelog" "$work/tree/debian/"
    cp "$source/kit/include/Version.h" "$work/tree/kit/include/"
    sed -i "$edit" "$work/tree/$file"
    status=0
    "$source/tools/version.sh" "$work/tree" > "$work/out" 2>&1 || status=$?
    [ $status -eq 1 ] && [ "$(grep -c . "$work/out")" -eq 1 ] ||
      fail "tools/version.sh with $file edited by '$edit': status $status, not one line and 1: $(cat "$work/out")"
  done <<CASES
CMakeLists.txt|s/^project(curves VERSION [0-9.]*/project(curves VERSION 9.9.9/
CHANGELOG.md|0,/^## \[[0-9.]*\]/s//## [9.9.9]/
debian/changelog|1s/(.*)/(9.9.9)/
debian/changelog|0,/^ -- .*>  .*/s//&X/
kit/include/Version.h|s/^#define CURVES_VERSION_MINOR .*/#define CURVES_VERSION_MINOR 99/
kit/include/Version.h|s/^#define CURVES_VERSION_STRING .*/#define CURVES_VERSION_STRING "9.9.9"/
CASES
  ;;
run-script)
  bin=$1
  mkdir -p "$work/bin"
  for p in $programs; do
    ln -s "$bin/$p" "$work/bin/$p"
  done
  # The facts the build writes beside bin/, which run.sh reads.
  ln -s "$(dirname "$bin")/programs.sh" "$work/programs.sh"
  display=$(free_display)
  # One case a line: the environment, PROGRAM, the pattern of the one line
  # that must say why there is no window, and the figures drawn.
  while IFS='|' read -r env program why figures; do
    env=$(echo "$env" | sed "s/@DISPLAY@/$display/g")
    why=$(echo "$why" | sed "s/@DISPLAY@/$display/g")
    case="${env:+$env }make run${program:+ PROGRAM=$program}"
    rm -rf "$work/demo"
    status=0
    # The case's environment and PROGRAM, word by word.
    env -u DISPLAY -u WAYLAND_DISPLAY -u CURVES_DISPLAY $env "$source/tools/run.sh" "$work/bin" $program \
      > "$work/out" 2> "$work/err" < /dev/null || status=$?
    if [ $status -ne 0 ]; then
      fail "$case: status $status: $(cat "$work/out" "$work/err")"
      continue
    fi
    [ ! -s "$work/err" ] || fail "$case wrote to standard error: $(cat "$work/err")"
    [ "$(grep -c -E -- "$why" "$work/out")" -eq 1 ] ||
      fail "$case: not exactly one line matches /$why/:
$(cat "$work/out")"
    # Nothing says what to do in a window that never opened.
    ! grep -q "press in" "$work/out" || fail "$case tells what to do in a window that did not open:
$(cat "$work/out")"
    for f in $figures; do
      [ -s "$work/demo/$f.png" ] || fail "$case drew no $f.png"
    done
    drawn=$(ls "$work/demo" 2>/dev/null | wc -l)
    [ "$drawn" -eq "$(echo $figures | wc -w)" ] || fail "$case drew $drawn figures, not those of $figures"
  done <<CASES
DISPLAY=@DISPLAY@||curve-sweep cannot open the display: .*\(DISPLAY=@DISPLAY@\)|curve-sweep curve-dots curve-lines
DISPLAY=@DISPLAY@|curve-dots|curve-dots cannot open the display: .*\(DISPLAY=@DISPLAY@\)|curve-dots
CURVES_DISPLAY=headless DISPLAY=@DISPLAY@|curve-sweep|CURVES_DISPLAY is headless|curve-sweep
|curve-sweep|DISPLAY and WAYLAND_DISPLAY are unset|curve-sweep
CASES
  # A program that is not one of the three: one line, status 2, no figure.
  status=0
  rm -rf "$work/demo"
  "$source/tools/run.sh" "$work/bin" curve-nothing > "$work/out" 2>&1 || status=$?
  [ $status -eq 2 ] && [ "$(grep -c . "$work/out")" -eq 1 ] && [ ! -e "$work/demo" ] ||
    fail "make run PROGRAM=curve-nothing: status $status, not one line and status 2: $(cat "$work/out")"
  ;;
reproducible)
  need lintian dpkg-deb dpkg-shlibdeps git
  epoch=$(git -C "$source" log -1 --format=%ct)
  pids=""
  # The trees are kept from one run to the next, as install.package keeps
  # its own: the first run builds both from nothing, later ones what changed.
  # The first is built under a umask that lets no one else read anything,
  # as a careful user's shell has it: the package must not carry that.
  mask=077
  for tree in "$@"; do
    (umask $mask && exec "$source/tools/package.sh" "$tree") > "$tree.log" 2>&1 &
    pids="$pids $!"
    mask=022
  done
  for pid in $pids; do
    wait "$pid" || fail "tools/package.sh failed (logs: $1.log, $2.log)"
  done
  [ $failed -eq 0 ] || exit 1
  a=$(ls "$1"/curves_*.deb) b=$(ls "$2"/curves_*.deb)
  if ! cmp "$a" "$b" >&2; then
    fail "two packagings of one commit differ: $a and $b"
    dpkg-deb --fsys-tarfile "$a" | tar -tv --full-time > "$work/list-a"
    dpkg-deb --fsys-tarfile "$b" | tar -tv --full-time > "$work/list-b"
    diff "$work/list-a" "$work/list-b" >&2 || true
  fi
  # Every member of the archive and every file in it carries the time of
  # the last commit.
  LC_ALL=C ar tv "$a" | awk '{ print $4, $5, $6, $7 }' | tr -s ' ' | sort -u > "$work/ar-times"
  expected=$(LC_ALL=C date -u -d "@$epoch" '+%b %e %H:%M %Y' | tr -s ' ')
  [ "$(cat "$work/ar-times")" = "$expected" ] ||
    fail "the members of $a are not stamped $expected (the last commit): $(cat "$work/ar-times")"
  dpkg-deb --fsys-tarfile "$a" | TZ=UTC tar -tv --full-time | awk '{ print $4, $5 }' | sort -u > "$work/times"
  expected=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  [ "$(cat "$work/times")" = "$expected" ] ||
    fail "the files in $a are not all stamped $expected (the last commit): $(cat "$work/times")"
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
  same_layout "$work/root" "usr/" programs
  resources_of "$work/root/usr/bin" "$rsrc"
  ;;
*)
  echo "usage: install-test.sh tree|files|resources|run|desktop|metainfo|man|icons|kit|library|find-webp|subproject|shared|source|make-install|debian|build-deps|versions|strip|package|reproducible|run-script ARGS" >&2
  exit 2
  ;;
esac
exit $failed
