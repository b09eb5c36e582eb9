#!/bin/bash
# The shipped module carries no test hooks: no symbol of the module, nor of
# its debug file beside it, may name one.
#   module_symbols.sh BUNDLE.vst3 [NM]
# Exit 0 when none is found, 1 when one is (they are listed) or a file
# cannot be read, 77 (skip) without nm.
set -u
bundle=${1:?usage: module_symbols.sh BUNDLE.vst3 [NM]}
nm=${2:-nm}
command -v "$nm" >/dev/null 2>&1 || { echo "skipped: no nm (apt-get install binutils)"; exit 77; }

name=$(basename "$bundle" .vst3)
dir=$bundle/Contents/x86_64-linux
files=("$dir/$name.so")
[ -f "$dir/.debug/$name.so.debug" ] && files+=("$dir/.debug/$name.so.debug")
# Setters and options that only a test would use, by the names such hooks take.
pattern='ForTest|TestRoute|TestOptions|TestHook|setModuleRefFailure|setBrowserServices|resetForTests'

status=0
for f in "${files[@]}"; do
	[ -f "$f" ] || { echo "missing: $f"; exit 1; }
	symbols=$("$nm" -C "$f") || { echo "nm failed on $f"; exit 1; }
	[ -n "$symbols" ] || { echo "no symbols in $f"; exit 1; }
	found=$(grep -E "$pattern" <<<"$symbols")
	if [ -n "$found" ]; then
		echo "test hooks in $f:"
		echo "$found"
		status=1
	fi
done
[ $status = 0 ] && echo "no test hooks in ${files[*]}"
exit $status
