#!/usr/bin/env bash
# The house rules no compiler checks, over the tracked files (run from anywhere in the tree; fast, so
# CI runs it before it builds anything):
#  - every C and C++ file is formatted as .clang-format says;
#  - comments, code, build and script files speak in the code's own terms, never of the project's
#    documents, its work items or work still to come.
# Prints each offending line and exits 1 when a rule is broken.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

# clang-format reads .clang-format beside the files; --dry-run -Werror makes any difference an error.
if ! command -v clang-format >/dev/null; then
  echo "== clang-format is missing: run scripts/setup.sh" >&2
  exit 1
fi
if ! git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
  xargs -0 -r -n 64 -P "$(nproc)" clang-format --dry-run -Werror; then
  echo "== not formatted as .clang-format says (clang-format -i <file> mends it)" >&2
  status=1
fi

# Words that belong in the project's documents, not in its files. Markdown is documentation and may
# name them. The patterns never match their own text below, so this script passes its own check.
files=(-- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.in' '*.cmake' 'CMakeLists.txt' '*.sh' '*.py' '.ci/*' ':!*.md')
documents='\bPart [0-9]+\.[0-9]+|\bspecification|piece-0[1-4]|overview\.md|\bruling [0-9]{2}-[A-Z]?[0-9]+'
work='\b[Tt]he Parts?\b|\bA Part'\''s\b|\b(later|next|this|their) issues?\b|issues? (land|lands|landed)\b|\bissue #?[0-9]+'
if git grep -n -I -i -E "$documents" "${files[@]}"; then
  echo "== the lines above name the project's documents: say why in the code's own terms" >&2
  status=1
fi
if git grep -n -I -E "$work" "${files[@]}"; then
  echo "== the lines above speak of work items or work still to come: say what the code does and why" >&2
  status=1
fi

# Codes that cross a border are named once (src/protocol, shadeworks/params) and used by name: a bare
# number where one of them belongs is a code with two homes. Each pattern is kept to the places
# where such a number can only be that code; the message rule leaves out tests and benchmarks, which
# post probes of their own to windows of their own.
code_files=(-- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.def')
layout_files=(-- 'src/assistant/*' 'src/partner/*')  # src/protocol is where the codes are defined
bare_codes() {  # description, pattern, pathspec...
  local what=$1 pattern=$2
  shift 2
  if git grep -n -I -P "$pattern" "$@"; then
    echo "== the lines above write $what as a bare number: use its name" >&2
    status=1
  fi
}
bare_codes "a layout code (co-host layout or engine layout mode)" \
  '\b(layout|(?!channel)\w*Layout|\w*LayoutMode(\(\))?)\s*(==|!=|<=|>=|<|>)\s*-?\d+\b|\b\d+\s*(==|!=)\s*(\w+(\.|->))*(layout|\w*Layout(Mode)?\(\))\b|\b(SetLayout|SetLayoutMode|CoHostLayoutTable::Lookup)\(\s*-?\d+\s*[,)]|\bk\w*Layout(Mode)?\s*=\s*-?\d+\s*;' \
  "${layout_files[@]}"
bare_codes "a face-kit item kind" '\b(SetItemFile|LoadEffectItem)\((?:[^(),]|\([^()]*\))*,\s*\d' "${code_files[@]}"
bare_codes "a makeup part" '\bSetMakeup\(\s*\d' "${code_files[@]}"
bare_codes "a window message id (a row of src/protocol's tables)" \
  '\b(WM_USER|WM_APP)\s*\+\s*\w|\bconstexpr\s+UINT\s+\w+\s*=\s*0x0*([4-9A-Fa-f][0-9A-Fa-f]{2}|[1-9A-Fa-f][0-9A-Fa-f]{3,})\b' \
  -- 'src/*.cpp' 'src/*.h' ':!src/protocol/*' ':!*/bench/*' ':!*/tests/*'

exit $status
