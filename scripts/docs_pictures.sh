#!/usr/bin/env bash
# Retakes the pictures in docs/ with the program in build/ (or the folder
# given as $1): the panel at 96 and 192 dpi, the panel grabbing into a
# folder that does not exist with "Keep grabbing after errors" on, and the
# page of all PCs that one program keeps above eleven made-up ones. Each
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
# FLEET_ONLY=1 retakes the page of all PCs alone.
[ "${FLEET_ONLY:-}" ] || shot docs/panel-96dpi.png 96 /home/ann/public_cam/cam.html "" no
[ "${FLEET_ONLY:-}" ] || shot docs/panel-192dpi.png 192 /home/ann/public_cam/cam.html "" no
[ "${FLEET_ONLY:-}" ] || shot docs/panel-status.png 96 /srv/cam/cam.html '"Keep going"=hex:01,00,00,00
' yes

# The page of all PCs: eleven made-up PCs (a picture and a status file
# each) and one real program beside them, whose listing writes the page.
fleet_shot() {
    local out=$1 run="$scratch/fleet" www="$scratch/fleet/www"
    mkdir -p "$run/home/.config/quorvane" "$www/lab-01"
    local i name colours=(steelblue seagreen darkorange slateblue firebrick teal goldenrod indianred olivedrab \
        cadetblue orchid)
    for i in $(seq 2 12); do
        name=$(printf 'lab-%02d' "$i")
        mkdir -p "$www/$name"
        /usr/bin/convert -size 640x360 "gradient:${colours[i - 2]}-white" -gravity center -pointsize 44 \
            -fill white -annotate 0 "$name" "$www/$name/Quorvane.jpg"
        echo '{}' >"$www/$name/Quorvane.json"
    done
    settings "$www/lab-01/Quorvane.html" '"Fleet page"=hex:01,00,00,00
' | sed -e 's/"User freq"=hex:14,00,00,00/"User freq"=hex:0a,00,00,00/' -e 's/"User fore"=hex:01/"User fore"=hex:00/' >"$run/home/.config/quorvane/HKEY_USERS.reg"
    Xvfb -displayfd 3 -screen 0 1280x720x24 -noreset -nolisten tcp 3>"$run/display" 2>"$run/xvfb.log" &
    started+=($!)
    until_true 10 grep -q . "$run/display"
    display=:$(head -n1 "$run/display")
    env -i PATH="$PATH" DISPLAY="$display" HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" \
        LANG=C.UTF-8 LC_ALL=C.UTF-8 "$build/app/quorvane_quick_fleet" --start >"$run/program.log" 2>&1 &
    started+=($!)
    until_true 30 grep -q 'data-pc="lab-12"' "$www/index.html"
    until_true 30 grep -q '"updated": "' "$www/lab-01/Quorvane.json"
    # Their states as of now, so the ages shown are what they say.
    local state age
    for i in $(seq 2 12); do
        name=$(printf 'lab-%02d' "$i")
        state=grabbing age=20
        case $i in 5) state=stopped age=1800 ;; 8) age=600 ;; 11) state=paused age=300 ;; esac
        printf '{"state": "%s", "updated": "%s", "interval": 60, "image": "Quorvane.jpg", "width": 640, "height": 360, "bytes": 20000, "host": "%s", "version": "1"}\n' \
            "$state" "$(date -u -d "-$age seconds" +%Y-%m-%dT%H:%M:%SZ)" "$name" >"$www/$name/Quorvane.json"
    done
    python3 -m http.server --bind 127.0.0.1 --directory "$www" 8765 >"$run/http.log" 2>&1 &
    started+=($!)
    until_true 10 curl -sf -o /dev/null http://127.0.0.1:8765/index.html
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1280,400 \
        --virtual-time-budget=3000 --screenshot="$run/shot.png" http://127.0.0.1:8765/index.html \
        >"$run/chromium.log" 2>&1
    /usr/bin/convert "$run/shot.png" -strip "$out"
    stop_started
    echo "$out: $(identify -format '%wx%h' "$out")"
}
fleet_shot docs/fleet-page.png
[ "${FLEET_ONLY:-}" ] || node scripts/live_page_pictures.js "$program" "$build/npm-page" docs
