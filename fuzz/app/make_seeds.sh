#!/bin/sh
# Seeds for the application-reader fuzzers, one folder per target under <out-dir>:
#   fuzz/app/make_seeds.sh <out-dir>
# Made from the preset styles and small hand-written inputs; the embedded-face and database targets
# lay their input over a sound record or file of their own, so their seeds are short patches.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
for t in command_line asset_file ini_file style_file embedded_faces database style_preview; do mkdir -p "$out/$t"; done

# Command lines: arguments separated by newlines, as the program gets them.
printf '%s\n' /tmp/a.jpg /tmp/b.tiff >"$out/command_line/photos"
printf '%s\n' -AssetFilePath /tmp/list.xml >"$out/command_line/asset"
printf '%s\n' --FolderExport --src=/tmp/in --dest=/tmp/out "--param=$root/data/PresetStyle/natural.ini" \
  >"$out/command_line/folder"
printf '%s\n' --FileExport --src=/tmp/a.jpg --dest=/tmp/out --param=/tmp/s.ini --help >"$out/command_line/file"
printf '%s\n' 'Ωμέγα 写真.jpg' -x --src= >"$out/command_line/other"

# Asset files.
cat >"$out/asset_file/three.xml" <<'XML'
<AssetFile><CurrentFileIndex Index="1"/><LocalFile FilePath="/p/a.jpg" MediaType="3" FileID="9"/><DLNAFile FilePath="/d.jpg"/><LocalFile FilePath="/p/b.tiff"/><DeviceFile FilePath="/dev.jpg"/></AssetFile>
XML
printf '<AssetFile/>' >"$out/asset_file/empty.xml"

# Ini and style files: the preset styles, and settings of the program's own kind.
for f in "$root"/data/PresetStyle/*.ini; do
  cp "$f" "$out/style_file/"
  cp "$f" "$out/ini_file/"
done
printf '[USER]\r\nLangCode=en\r\nCount=3\r\n[GeneralSetting]\r\nKeep=1\r\n; a comment\r\nbad line\r\n' \
  >"$out/ini_file/settings.set"
printf '[Blush]\nColorNum=9\nColor_0=#010203\nIntensity=250\n[CustomInfo]\nCustomName=x\n' >"$out/style_file/capped.ini"

# Embedded faces: the mode byte (container, frame known or read) and a few bytes laid over the
# record's start (its size, face count, frame).
for mode in 0 1 2 3 4 5 6; do printf "\\$(printf %o $mode)" >"$out/embedded_faces/mode$mode"; done
printf '\002\160\015\000\000\004\000\000\000' >"$out/embedded_faces/four-faces"
# Database: a cut, and byte patches in the header and the first pages.
printf '\001\200' >"$out/database/half"
printf '\000\000\020\000\377\040\000\001\000\020\100' >"$out/database/patches"
printf '\000\000' >"$out/database/sound"

# Style previews: the path's length and the texture size byte, the path as 32-bit words, then a
# small result file of each kind the strip shows.
preview() { # <name> <texture byte> <path> <file>
  python3 - "$out/style_preview/$1" "$2" "$3" "$4" <<'PY'
import struct, sys
out, most, path, file = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
with open(out, "wb") as f:
    f.write(bytes([len(path), most]))
    f.write(b"".join(struct.pack("<I", ord(c)) for c in path))
    f.write(open(file, "rb").read())
PY
}
preview base 6 /tmp/out/natural.jpg "$root/testdata/codec/sniff/base.jpg"
preview prog 0 /tmp/Ωμέγα/写真.jpg "$root/testdata/codec/sniff/prog.jpg"
preview png 1 /tmp/out/rgba.png "$root/testdata/codec/sniff/rgba.png"
preview bmp 3 result.bmp "$root/testdata/codec/sniff/rgb24.bmp"
