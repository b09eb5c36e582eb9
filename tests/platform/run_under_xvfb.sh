#!/bin/sh
# Runs a test program on a virtual X display of its own, with a scratch
# HOME so GTK's recent-files and settings stay out of the user's. Exit 77
# (skipped) when xvfb-run is missing.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: xvfb-run is missing (Debian package xvfb)"
  exit 77
fi
# Sanitizer builds: fontconfig's process-long caches are not our leaks.
LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan_gtk.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# GLib and GTK keep no frame pointers: only the slow unwinder sees past them
# to the caller a suppression names.
ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
UBSAN_OPTIONS="suppressions=$(dirname "$0")/ubsan_webkit.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS ASAN_OPTIONS UBSAN_OPTIONS
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME= XDG_DATA_HOME= NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory VESH_XVFB=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
