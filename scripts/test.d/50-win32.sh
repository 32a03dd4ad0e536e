# The 32-bit Windows DLLs: cross-built with mingw-w64, their export and import tables checked,
# and the Win32 test host run under Wine in a private, headless Wine prefix. The DLLs and the
# native build exchange files: the DLLs load the corpus pages as the native calstool saved them,
# and what the DLLs save must be byte for byte what the native build saves.
set -euo pipefail
cd "$CALS_TOP"
build="$CALS_TOP/build/win32"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"
win32/check-dll-tables.sh "$build/bin"

export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
# No Mono or Gecko downloads and no dialogs: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >"$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log"; exit 1; }
  wineserver -w
fi

work="$build/wintest"
rm -rf "$work" && mkdir -p "$work"

# The native build's calstool (built by the native stage; built here when this stage runs alone).
scripts/build build/release >/dev/null
calstool="$CALS_TOP/build/release/tools/calstool"

# Each corpus page saved natively in the three formats, with calstool's reading of the page.
write_native_files() {
  local page stem
  for page in tests/data/*.tif; do
    stem="native-$(basename "$page" .tif)"
    "$calstool" convert --to pbm "$page" "$work/$stem.pbm"
    "$calstool" convert --to cals1 "$page" "$work/$stem.ct1"
    "$calstool" convert --to cals2 "$page" "$work/$stem.ct2"
    "$calstool" convert --to g4tile "$page" "$work/$stem.g4"
    printf '%s %s %s\n' "$stem.ct1" "$stem.pbm" 50 "$stem.ct2" "$stem.pbm" 130 \
      "$stem.g4" "$stem.pbm" 129 >>"$work/peer.txt"
  done
}

# The native save of each image that the test host saved through the DLLs must be the same file.
compare_with_native_saves() {
  local format saved pbm dpi view to options differing=0
  while read -r format saved pbm dpi view; do
    case "$format" in 50) to=cals1 ;; 130) to=cals2 ;; *) to=g4tile ;; esac
    options=(--to "$to" --dpi "$dpi")
    # The filter writes doccls: UNCLASS for an image without records, the library NONE: the
    # native save is given the filter's record to compare the rest byte for byte.
    [ "$format" = 129 ] || options+=(--orientation "$view" --set doccls=UNCLASS)
    "$calstool" convert "${options[@]}" "$work/$pbm" "$work/again-$saved"
    if ! cmp -s "$work/$saved" "$work/again-$saved"; then
      echo "50-win32: $saved saved by the DLLs differs from the native save" >&2
      differing=1
    fi
  done <"$work/exchange.txt"
  [ "$differing" -eq 0 ] && echo "50-win32: the DLLs save the same files as the native build"
}

write_native_files
groups="entries files errors faults 50 130 129 damaged threads exchange peer"
status=0
# A hang fails the stage instead of stopping it.
(cd "$work" && timeout 600 wine "$build/bin/calsfilter_wintest.exe" $groups) || status=$?
wineserver -w
[ "$status" -eq 0 ] || exit "$status"
compare_with_native_saves
