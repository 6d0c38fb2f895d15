#!/bin/sh
# Fails when the program named by $1 loads any shared library besides the
# C library, its maths library and the dynamic loader; prints the extras.
extra=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
        grep -v -E '^(libc\.so\.6|libm\.so\.6|ld-linux[-a-z0-9_.]*\.so\.[0-9]+)$')
if [ -n "$extra" ]; then
  echo "$1 loads more than the C library:"
  echo "$extra"
  exit 1
fi
