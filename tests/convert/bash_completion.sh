#!/bin/bash
# usage: bash_completion.sh COMPLETION_SCRIPT
# Loads the completion in bash (without the bash-completion package's helpers,
# as a bare shell has them) and asks it what a user's Tab would.
set -u
source "$1"
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir album
touch a.jpg B.JPEG notes.txt c.gif

complete_line() { # the words of a command line, the last one being completed
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _skalvo
    [[ ${#COMPREPLY[@]} -eq 0 ]] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' '
}

[[ $(complete_line skalvo co) == "convert " ]] || fail "skalvo co: $(complete_line skalvo co)"
reply=$(complete_line skalvo convert --)
for option in --width --long-edge --max-bytes --files-from --null --dry-run --keep-dates --json --no-clobber --recursive; do
    [[ " $reply" == *" $option "* ]] || fail "$option not offered: $reply"
done
[[ $(complete_line skalvo convert --ma) == "--max-bytes " ]] || fail "--ma: $(complete_line skalvo convert --ma)"
[[ $(complete_line skalvo convert -w 800 "") == "B.JPEG a.jpg album c.gif " ]] ||
    fail "PATH: $(complete_line skalvo convert -w 800 "")"
[[ $(complete_line skalvo convert --into "") == "album " ]] || fail "--into: $(complete_line skalvo convert --into "")"
[[ -z $(complete_line skalvo convert --width "") ]] || fail "--width offers something"
echo ok
