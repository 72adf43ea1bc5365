#!/bin/sh
# Each test that the last ctest run in BUILD skipped, with the reason it gave
# (GTEST_SKIP's message), one a line; nothing where none was skipped.
# Usage: scripts/skipped.sh BUILD
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; reason = ""; taking = 0; next }
    / Skipped$/ { taking = 1; next }
    /^\[  SKIPPED \] / && taking {
        printf "skipped: %s: %s\n", name, reason == "" ? "(no reason given)" : reason
        taking = 0; next
    }
    taking { reason = reason == "" ? $0 : reason " " $0 }
' "$log" | sort -u
