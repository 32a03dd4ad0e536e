# Every C++ source and header is laid out as .clang-format says; the stage lists the files that
# are not (clang-format -i FILE mends them).
set -euo pipefail
cd "$CALS_TOP"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
clang-format --dry-run -Werror "${files[@]}"
echo "05-format: ${#files[@]} files formatted"
