#!/bin/sh
# Fails when the program named by $1 carries the C++ library's file
# streams: a holder that makes one sets up the library's locales at start,
# memory every session's holder then keeps. Prints what it found.
found=$(nm -C "$1" | grep -E 'std::basic_(filebuf|[io]?fstream)<' | head -5)
if [ -n "$found" ]; then
  echo "$1 carries file streams:"
  echo "$found"
  exit 1
fi
