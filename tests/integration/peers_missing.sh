#!/bin/sh
# The peer tests must never pass without their peers: with Ghostscript and
# hp2xx taken off the search path, every test that hands a document to one
# of them fails and names the missing one.
#   peers_missing.sh <integration_tests>
set -u
tests=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vell-peers-XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

# Every program of the search path but the two peers, first one of a name
# wins as on the path itself.
mkdir "$work/bin"
old_ifs=$IFS
IFS=:
for dir in $PATH; do
  [ -d "$dir" ] || continue
  for program in "$dir"/*; do
    name=${program##*/}
    case $name in gs | hp2xx) continue ;; esac
    [ -x "$program" ] && [ ! -e "$work/bin/$name" ] && ln -s "$program" "$work/bin/$name"
  done
done
IFS=$old_ifs

# The tests whose only use of a peer is to hand it their document.
checks='Goldens.Example Goldens.EveryBoxKind Goldens.Landscape
LargeDiagram.BothConvertersWriteEveryPageThatThePeersRender
PageWritersWithoutPages.WriteEmptyDocuments PostScriptFontNames.StayOneName
PostScriptLabels.StayCleanSevenBit HpGlLabels.HoldNoTerminator
ProgramsOnExample.PagewrightRangesAndProgress ProgramsOnExample.PagewrightColourAndPrimitiveBoxes
ProgramsOnExample.PenwrightPensReachThePlot ProgramsOnExample.PenwrightRefusesBadPensAndWidths'
filter=$(echo $checks | tr ' ' ':')

env -u VELL_TEST_TMPDIR PATH="$work/bin" "$tests" --gtest_filter="$filter" >"$work/log" 2>&1
status=$?
fault=0
if [ "$status" -eq 0 ]; then
  echo "the peer tests passed without gs and hp2xx"
  fault=1
fi
for check in $checks; do
  if ! grep -q "^\[  FAILED  \] $check " "$work/log"; then
    echo "$check did not fail without its peer"
    fault=1
  fi
done
for message in 'needs gs (Ghostscript)' 'needs hp2xx'; do
  if ! grep -qF "$message" "$work/log"; then
    echo "no failure says: $message"
    fault=1
  fi
done
[ "$fault" -eq 0 ] || cat "$work/log"
exit "$fault"
