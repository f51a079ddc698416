#!/usr/bin/env bash
# What a user writes today to move cells between programs: xdotool for the keys, xclip for the
# clipboard. The benchmark times it against Skrivo.
#
#   user-script.sh copy ROWS COLUMNS OUT     copies ROWS x COLUMNS cells from the cursor on, one
#                                            value a line into OUT
#   user-script.sh paste SLEEP IN            pastes IN (one row a line, cells separated by Tab),
#                                            sleeping SLEEP seconds after every Ctrl+V
# Either starts at the focused window's cell cursor and ends on the last row.
set -euo pipefail

sentinel="--user-script-sentinel--"

next_row() {
    local back=() i
    for ((i = 1; i < $1; i++)); do back+=(shift+Tab); done
    xdotool key Down "${back[@]}"
}

copy() {
    local rows=$1 columns=$2 out=$3 r c polls value
    : >"$out"
    for ((r = 0; r < rows; r++)); do
        for ((c = 0; c < columns; c++)); do
            printf '%s' "$sentinel" | xclip -i -selection clipboard
            xdotool key ctrl+c
            # Poll every 10 ms until the program replaced the sentinel; give up after 5 s.
            for ((polls = 0; polls < 500; polls++)); do
                value=$(xclip -o -selection clipboard 2>/dev/null || true)
                [ "$value" != "$sentinel" ] && break
                sleep 0.01
            done
            printf '%s\n' "$value" >>"$out"
            if ((c + 1 < columns)); then xdotool key Tab; fi
        done
        if ((r + 1 < rows)); then next_row "$columns"; fi
    done
}

paste() {
    local pause=$1 in=$2 line cells value c
    local first=1
    while IFS= read -r line; do
        IFS=$'\t' read -r -a cells <<<"$line"
        if ((!first)); then next_row "${#cells[@]}"; fi
        first=0
        for ((c = 0; c < ${#cells[@]}; c++)); do
            printf '%s' "${cells[c]}" | xclip -i -selection clipboard
            xdotool key ctrl+v
            sleep "$pause"
            if ((c + 1 < ${#cells[@]})); then xdotool key Tab; fi
        done
    done <"$in"
}

case "${1:-}" in
    copy) copy "$2" "$3" "$4" ;;
    paste) paste "$2" "$3" ;;
    *) echo "usage: user-script.sh copy ROWS COLUMNS OUT | paste SLEEP IN" >&2; exit 2 ;;
esac
