#!/bin/sh
# help2man-usage.sh PROGRAM ARG...: runs PROGRAM for help2man. In the usage block of its
# --help (from "Usage:" to the first empty line) each further line that begins with the
# program's name (after an "or:" or not) is written as help2man's "or:" line and each other
# one joined to the line before it, so that every usage line lands in SYNOPSIS and none in
# DESCRIPTION.
program=$1
shift
"$program" "$@" | awk -v name="${program##*/}" '
    /^Usage:/ && !seen { seen = 1; usage = 1; line = $0; next }
    usage && /^[ \t]*$/ { print line; usage = 0; print; next }
    usage {
        text = $0
        sub(/^[ \t]*(or:[ \t]+)?/, "", text)
        if (index(text, name " ") == 1 || text == name) {
            print line
            line = "  or: " text
        } else
            line = line " " text
        next
    }
    { print }
    END { if (usage) print line }'
