#!/bin/sh
# Compiler launcher: ccache, after removing the old file of a precompiled
# header that is about to be made again. GCC preprocesses a header whose old
# .gch is still beside it into one pragma naming that .gch, so ccache would
# key the new header by the old one and could hand back a header made from
# other sources (after an edit and its revert, for example); without it the
# key is the header's own text.
previous=
header=false
output=
for arg; do
  case $previous in
    -x) case $arg in c-header | c++-header) header=true ;; esac ;;
    -o) output=$arg ;;
  esac
  previous=$arg
done
if $header && [ -n "$output" ]; then
  rm -f "$output"
fi
exec ccache "$@"
