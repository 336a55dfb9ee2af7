#!/usr/bin/env bash
# The format check CI runs: every C/C++ line changed since the commit named in .ci/format-base
# (committed or not) must be laid out as clang-format-16 lays it out under .clang-format.
# Lines nobody touched since then are left as they are, hand-made breaks included.
#   scripts/check-format.sh         prints what would change and fails when anything would
#   scripts/check-format.sh --fix   rewrites those lines in the working tree (make format)
# The range starts at a recorded commit, not at HEAD~1: a landing brings several commits, and
# a later commit may fix the layout of an earlier one, so the check is over all of them.
set -euo pipefail
cd "$(dirname "$0")/.."

CLANG_FORMAT=${CLANG_FORMAT:-clang-format-16}
GIT_CLANG_FORMAT=${GIT_CLANG_FORMAT:-git-clang-format-16}
EXTENSIONS=c,cc,cpp,cxx,h,hh,hpp

for tool in git "$CLANG_FORMAT" "$GIT_CLANG_FORMAT"; do
  if ! command -v "$tool" >/dev/null; then
    echo "format-check: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "format-check: not a git checkout; the check needs the history since .ci/format-base" >&2
  exit 1
fi
base=$(grep -Eo '^[0-9a-f]{40}' .ci/format-base | head -n 1 || true)
if [ -z "$base" ]; then
  echo "format-check: .ci/format-base names no commit" >&2
  exit 1
fi
if ! git cat-file -e "$base^{commit}" 2>/dev/null || ! git merge-base --is-ancestor "$base" HEAD; then
  echo "format-check: $base (.ci/format-base) is not in this checkout's history;" \
    "a shallow clone needs its full history (git fetch --unshallow)" >&2
  exit 1
fi

if [ "${1:-}" = "--fix" ]; then
  # It exits with 1 when it changed something: that is what was asked for.
  "$GIT_CLANG_FORMAT" --binary "$CLANG_FORMAT" --extensions "$EXTENSIONS" --force "$base" || [ $? -eq 1 ]
  exit 0
fi

status=0
out=$("$GIT_CLANG_FORMAT" --binary "$CLANG_FORMAT" --extensions "$EXTENSIONS" --diff "$base" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
  echo "$out"
  echo "format-check: the lines above, changed since ${base:0:12}, are not as .clang-format lays them out;" \
    "make format rewrites them" >&2
  exit 1
fi
echo "format-check: the lines changed since ${base:0:12} are formatted"
