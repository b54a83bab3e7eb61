#!/usr/bin/env bash
# Retakes the pictures in docs/ with the program in build/ (or the folder
# given as $1): the panel at 96 and 192 dpi, and the panel grabbing into a
# folder that does not exist with "Keep grabbing after errors" on. Each
# runs on an Xvfb of its own with a scratch home and no session bus, so the
# pictures show only the page paths set here and no notification is sent.
# Then the live page at a desktop and a phone size, in headless Chromium
# (puppeteer-core from the page tests' npm folder: run them once first).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
program=$build/app/quorvane
scratch=$(mktemp -d)
started=()
stop_started() {
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
    started=()
}
cleanup() {
    stop_started
    rm -rf "$scratch"
}
trap cleanup EXIT

hex() { printf %s "$1" | od -An -v -tx1 | tr -s ' \n' ',' | sed 's/^,//; s/,$//'; }

# The settings the program writes on its first run, with this page path.
settings() {
    local page=$1 more=$2
    printf 'REGEDIT4\n\n[HKEY_USERS\\Software\\.1k4r3]\n'
    printf '"Edit Title"="Quorvane - Page Title"\n"Pathname"="%s"\n' "$page"
    printf '"Add text"=hex:01,00,00,00\n"User pos"=hex:02\n"DateStamp"=hex:01,00,00,00\n'
    printf '"Password"=hex:%s\n' "$(hex 'Live from my desktop')"
    printf '"User format"=hex:00\n"User size"=hex:04\n"User fore"=hex:01\n"User freq"=hex:14,00,00,00\n'
    printf '"User time"=hex:00\n"Bitmap hdr"=hex:00\n"User quality"=hex:3c\n%s' "$more"
}

# Polls a command for up to $1 seconds.
until_true() {
    local tries=$(($1 * 10))
    shift
    while ! "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

# The visible window named exactly "Quorvane" (xdotool's names are
# case-blind patterns, and message boxes are captioned "quorvane").
panel_window() {
    local id
    for id in $(DISPLAY=$display xdotool search --onlyvisible --name '^quorvane$' 2>/dev/null); do
        [ "$(DISPLAY=$display xdotool getwindowname "$id")" = Quorvane ] && { echo "$id"; return 0; }
    done
    return 1
}

# shot OUTPUT DPI PAGE_PATH MORE_SETTINGS GRAB
shot() {
    local out=$1 dpi=$2 page=$3 more=$4 grab=$5
    local run="$scratch/$(basename "$out" .png)"
    mkdir -p "$run/home/.config/quorvane"
    settings "$page" "$more" >"$run/home/.config/quorvane/HKEY_USERS.reg"

    Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$run/display" 2>"$run/xvfb.log" &
    started+=($!)
    until_true 10 grep -q . "$run/display"
    display=:$(head -n1 "$run/display")
    echo "Xft.dpi: $dpi" | DISPLAY=$display xrdb -merge

    env -i PATH="$PATH" DISPLAY="$display" HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" \
        LANG=C.UTF-8 LC_ALL=C.UTF-8 "$program" --verbose >"$run/program.log" 2>&1 &
    started+=($!)
    until_true 10 panel_window >/dev/null
    local window
    window=$(panel_window)
    if [ "$grab" = yes ]; then
        DISPLAY=$display xdotool key alt+g
        until_true 10 grep -q "Cannot write" "$run/program.log"
    fi
    # Drawn once the picture stops changing.
    local last=""
    until_true 5 eval '
        DISPLAY=$display import -window "$window" "$run/shot.png"
        now=$(md5sum <"$run/shot.png"); [ "$now" = "$last" ] || { last=$now; false; }'
    convert "$run/shot.png" -strip +dither -colors 256 PNG8:"$out"
    stop_started
    echo "$out: $(identify -format '%wx%h' "$out")"
}

[ ! -e /srv/cam ] || { echo "/srv/cam exists: the status picture needs a folder that does not" >&2; exit 1; }
shot docs/panel-96dpi.png 96 /home/ann/public_cam/cam.html "" no
shot docs/panel-192dpi.png 192 /home/ann/public_cam/cam.html "" no
shot docs/panel-status.png 96 /srv/cam/cam.html '"Keep going"=hex:01,00,00,00
' yes
node scripts/live_page_pictures.js "$program" "$build/npm-page" docs
