# The 32-bit Windows DLLs: cross-built with mingw-w64, their export and import tables checked,
# and the Win32 test host run under Wine in a private, headless Wine prefix.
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
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi

# The groups of cases that the filter supports so far (see win32/test_host/main.cpp).
groups="entries files errors 50 130 129 threads"
work="$build/wintest"
rm -rf "$work" && mkdir -p "$work"
cd "$work"
status=0
wine "$build/bin/calsfilter_wintest.exe" $groups || status=$?
wineserver -w
exit "$status"
