#!/bin/sh
# Compiler launcher: every compile goes through ccache except the making of
# a precompiled header. GCC preprocesses a header whose old .gch is still
# beside it into one pragma naming that .gch, so ccache would key the new
# header by the old one and could hand back a header made from other
# sources (after an edit and its revert, for example).
previous=
for arg; do
  if [ "$previous" = -x ]; then
    case $arg in
      c-header | c++-header) exec "$@" ;;
    esac
  fi
  previous=$arg
done
exec ccache "$@"
