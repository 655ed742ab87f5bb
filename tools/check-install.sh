#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the install as a user meets it:
#   - the files: the programs on P/bin (links into the program folder P/lib/lumetrix), the program
#     folder's data, the desktop entry, its icon at every hicolor size, the two manual pages
#   - every installed program answers --help, -h, --version and a bad option (tools/check-programs.sh)
#   - the installed LumetrixEdit exports a folder when started from an unrelated folder, by its name
#     on the PATH: the program folder is found from the executable
#   - man -l renders both manual pages without a warning, desktop-file-validate passes the entry
#   - removing every file of the install manifest, as README's uninstall does, leaves no file behind
#
#   tools/check-install.sh BUILD_DIR
set -uo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "Usage: tools/check-install.sh BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

failures=0
fail() {
  echo "FAIL $1" >&2
  failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL cmake --install $build --prefix $prefix" >&2
  exit 1
fi
cp "$build/install_manifest.txt" "$work/install_manifest.txt"

# The files.
program_dir="$prefix/lib/lumetrix"
for p in LumetrixEdit retouch; do
  [ -L "$prefix/bin/$p" ] || fail "bin/$p is not a link"
  [ -x "$prefix/bin/$p" ] || fail "bin/$p does not reach a program"
  [ -x "$program_dir/$p" ] || fail "lib/lumetrix/$p missing"
done
for f in libvelmora_karvexface.so PresetStyle/natural.ini KarvexData/styles/natural.cng; do
  [ -e "$program_dir/$f" ] || fail "lib/lumetrix/$f missing"
done
[ -n "$(find "$program_dir" -maxdepth 1 -name '*.so' -print -quit)" ] || fail "no library in lib/lumetrix"
desktop="$prefix/share/applications/com.velmora.Lumetrix.desktop"
[ -f "$desktop" ] || fail "share/applications/com.velmora.Lumetrix.desktop missing"
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/com.velmora.Lumetrix.png"
  if [ ! -f "$icon" ]; then
    fail "icon ${size}x${size} missing"
  elif ! file "$icon" | grep -q "PNG image data, $size x $size"; then
    fail "icon ${size}x${size} is not a ${size}x${size} PNG"
  fi
done
for p in LumetrixEdit retouch; do
  [ -f "$prefix/share/man/man1/$p.1" ] || fail "share/man/man1/$p.1 missing"
done
# Nothing of the installed programs reaches back into the build tree.
for p in LumetrixEdit retouch; do
  if ldd "$program_dir/$p" 2>/dev/null | grep -q "$build"; then fail "$p loads a library from the build tree"; fi
done

# Every installed program's command line.
"$source_dir/tools/check-programs.sh" "$prefix/bin" || fail "the installed programs' command lines"

# An export from an unrelated folder, the program found on the PATH, with the build tree out of sight.
mkdir -p "$work/elsewhere" "$work/photos/sub" "$work/home/config" "$work/home/data"
cp "$source_dir/data/samples/grace_hopper.jpg" "$work/photos/"
cp "$source_dir/data/samples/grace_hopper.jpg" "$work/photos/sub/second.jpg"
(cd "$work/elsewhere" && env -u LUMETRIX_PROGRAM_DIR PATH="$prefix/bin:/usr/bin:/bin" HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/home" \
  QT_QPA_PLATFORM=offscreen timeout 300 LumetrixEdit --FolderExport --src=../photos --dest=../out \
  --param="$program_dir/PresetStyle/natural.ini" >"$work/export.out" 2>"$work/export.err" </dev/null)
code=$?
if [ $code -ne 0 ]; then
  fail "the installed LumetrixEdit --FolderExport exited $code"
  cat "$work/export.out" "$work/export.err" >&2
fi
[ -s "$work/out/grace_hopper.jpg" ] || fail "the export wrote no out/grace_hopper.jpg"
grep -q "^exported 2 of 2 photos" "$work/export.out" || fail "the export's summary: $(tail -n 1 "$work/export.out")"
if [ -n "$(ls -A "$work/elsewhere")" ]; then fail "the export left files in the folder it ran in"; fi
if [ -n "$(find "$prefix" -newer "$work/install.log" -type f -print -quit)" ]; then
  fail "the export wrote into the install: $(find "$prefix" -newer "$work/install.log" -type f | head -n 3)"
fi

# The manual pages and the desktop entry.
for p in LumetrixEdit retouch; do
  if ! MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$p.1" >"$work/man.out" 2>"$work/man.err"; then
    fail "man -l $p.1"
  elif [ -s "$work/man.err" ]; then
    fail "man -l $p.1 warns: $(head -n 3 "$work/man.err")"
  elif ! grep -q "^NAME" "$work/man.out"; then
    fail "man -l $p.1 renders no NAME section"
  fi
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" >"$work/desktop.out" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop.out")"
else
  fail "desktop-file-validate is not installed (tools/setup-deps.sh installs desktop-file-utils)"
fi
if ! grep -q "^MimeType=.*image/jpeg" "$desktop"; then fail "the desktop entry names no photo type"; fi

# The uninstall: every file the manifest names removed, nothing of the install may stay.
files=$(find "$prefix" -type f | wc -l)
xargs -d '\n' rm -f <"$work/install_manifest.txt"
left=$(find "$prefix" ! -type d | head -n 3)
[ -z "$left" ] || fail "removing the files of install_manifest.txt leaves $(find "$prefix" ! -type d | wc -l): $left"

if [ $failures -ne 0 ]; then
  echo "check-install: $failures problem(s)" >&2
  exit 1
fi
echo "check-install: the install into a temporary prefix works ($files files), and its manifest removes it"
