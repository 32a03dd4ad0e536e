#!/usr/bin/env bash
# Checks the export and import tables of the three Windows DLLs:
#   check-dll-tables.sh DIR    (DIR holds calsfilter.dll, calskern.dll and calsg4.dll)
# calsfilter.dll exports exactly DllMain 1, fltInfo 100, fltLoad 101, fltSave 102, and imports
# the file service (calskern.dll, 188-192) and the codec service (calsg4.dll, 200-203) by
# ordinal; beyond those the DLLs import from Windows system DLLs only.
set -euo pipefail
dir="$1"
objdump="${OBJDUMP:-i686-w64-mingw32-objdump}"
failed=0

fail() {
  echo "check-dll-tables: $*" >&2
  failed=1
}

# "ORDINAL NAME" for every export, NAME "-" for an export without a name.
exports_of() {
  "$objdump" -p "$dir/$1" | awk '
    /^Export Address Table -- Ordinal Base/ { base = $NF; part = "addresses"; next }
    /^\[Ordinal\/Name Pointer\] Table/ { part = "names"; next }
    /^$/ { part = "" }
    part == "addresses" && /Export RVA/ { sub(/.*\+base\[ */, ""); sub(/\].*/, ""); seen[$0] = 1 }
    part == "names" && /^\t\[/ { line = $0; sub(/^\t\[ */, "", line); index_ = line + 0
                                 sub(/^[^\]]*\] /, "", line); name[index_ + base] = line }
    END { for (o in seen) print o, ((o in name) ? name[o] : "-") }' | sort -n
}

# "DLL ENTRY" for every import: ENTRY is "#ORDINAL" for an import by ordinal, else the name.
imports_of() {
  "$objdump" -p "$dir/$1" | awk '
    /^\tDLL Name: / { dll = tolower($3); next }
    /^$/ { if (dll != "") dll = "" }
    dll != "" && /^\t[0-9a-f]+\t/ { n = split($0, f, /[ \t]+/)
                                     if (f[4] == "<none>") print dll, "#" f[3]; else print dll, f[4] }'
}

expect_exports() {
  local dll="$1" expected="$2" actual
  actual=$(exports_of "$dll" | tr '\n' ' ' | sed 's/ $//')
  [ "$actual" = "$expected" ] || fail "$dll exports [$actual], expected [$expected]"
}

# $1 the DLL, $2 the stand-ins it must import from, as "name:first-last" ordinal ranges.
expect_imports() {
  local dll="$1" standins="$2" imports from entry
  imports=$(imports_of "$dll")
  for from in $(echo "$imports" | awk '{print $1}' | sort -u); do
    case "$from" in
      kernel32.dll | msvcrt.dll | user32.dll) ;;
      calskern.dll | calsg4.dll) [[ " $standins " == *" $from:"* ]] ||
        fail "$dll must not import from $from" ;;
      *) fail "$dll imports from $from, which is not a Windows system DLL" ;;
    esac
  done
  local standin name range first last
  for standin in $standins; do
    name="${standin%%:*}"; range="${standin#*:}"; first="${range%-*}"; last="${range#*-}"
    echo "$imports" | grep -q "^$name " || fail "$dll does not import from $name"
    while read -r from entry; do
      [ "$from" = "$name" ] || continue
      case "$entry" in
        \#*) [ "${entry#\#}" -ge "$first" ] && [ "${entry#\#}" -le "$last" ] ||
               fail "$dll imports ordinal ${entry#\#} from $name, outside $first-$last" ;;
        *) fail "$dll imports $entry from $name by name, not by ordinal" ;;
      esac
    done <<<"$imports"
  done
}

expect_exports calsfilter.dll "1 DllMain 100 fltInfo 101 fltLoad 102 fltSave"
expect_exports calskern.dll "188 - 189 - 190 - 191 - 192 -"
expect_exports calsg4.dll "200 - 201 - 202 - 203 - 210 - 211 -"
expect_imports calsfilter.dll "calskern.dll:188-192 calsg4.dll:200-203"
expect_imports calsg4.dll "calskern.dll:188-192"
expect_imports calskern.dll ""

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "check-dll-tables: export and import tables as expected"
