#!/usr/bin/env bash
# Runs verla in a real terminal emulator on a virtual X screen (Xvfb) and takes
# PNG screenshots of the terminal's window, so the README can show the form as
# a sysop sees it and the form can be tried in each emulator and colour mode.
#
#   terminal_pictures.sh [options] OUTDIR SHOT...
#
# Each SHOT is NAME or NAME:KEYS. The KEYS (X key names separated by spaces,
# e.g. "Return Return F1", "alt+1", "eacute") are typed into the window, then
# the script waits until the window stops changing and saves OUTDIR/NAME.png.
# A key written size=CxR resizes the window to C columns and R rows instead.
# The shots are taken in order in one run of the program.
#
# Options:
#   --terminal NAME  xterm (default), urxvt, sakura, xfce4-terminal, kitty, alacritty
#   --term VALUE     TERM for the program (default xterm-256color); "native"
#                    keeps the terminal's own TERM and COLORTERM
#   --lang VALUE     LANG and LC_ALL for the terminal and the program (default C.UTF-8)
#   --verla PATH     the program to run (default: built in build/pictures)
#   --font-size N    the font's point size (default 12)
#   --size CxR       the window's columns and rows (default 80x25)
#   --inside NAME    run the program inside GNU screen or tmux (screen|tmux)
#                    in the terminal, as a sysop on a shared box would; the
#                    multiplexer then sets TERM (use with --term native)
#   --env NAME=VALUE an extra variable for the program (VERLA_COLORS=16, say);
#                    may be repeated
#
# With --term other than "native", COLORTERM is removed from the program's
# environment, as over an SSH link that forwards TERM only. The program runs
# on a scratch copy of the demo board, so the checkout stays clean. Missing
# Debian packages are installed with apt-get.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

terminal=xterm
term=xterm-256color
lang=C.UTF-8
verla=""
font_size=12
columns=80
rows=25
inside=""
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --terminal) terminal=$2; shift 2 ;;
    --term) term=$2; shift 2 ;;
    --lang) lang=$2; shift 2 ;;
    --verla) verla=$2; shift 2 ;;
    --font-size) font_size=$2; shift 2 ;;
    --env) extra+=("$2"); shift 2 ;;
    --size) columns=${2%x*}; rows=${2#*x}; shift 2 ;;
    --inside) inside=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "terminal_pictures.sh: unknown option $1" >&2; exit 64 ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ]; then
  echo "usage: terminal_pictures.sh [options] OUTDIR SHOT..." >&2
  exit 64
fi
outdir=$1
shift
mkdir -p "$outdir"

case "$terminal" in
  xterm) package=xterm ;;
  urxvt) package=rxvt-unicode ;;
  sakura) package=sakura ;;
  xfce4-terminal) package=xfce4-terminal ;;
  kitty) package=kitty ;;
  alacritty) package=alacritty ;;
  *) echo "terminal_pictures.sh: unknown terminal $terminal" >&2; exit 64 ;;
esac

case "$inside" in
  "" | screen | tmux) ;;
  *) echo "terminal_pictures.sh: --inside takes screen or tmux" >&2; exit 64 ;;
esac

needed=(xvfb x11-utils xdotool imagemagick fonts-dejavu-core locales "$package")
[ -n "$inside" ] && needed+=("$inside")
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# A locale that is not yet generated (en_US.ISO-8859-1, say) is generated when
# Debian's list names it, so a Latin-1 terminal can be tried.
normalised() { echo "$1" | tr '[:upper:]' '[:lower:]' | tr -d -- '-_'; }
known=$(locale -a | while read -r l; do normalised "$l"; done)
if ! grep -qx "$(normalised "$lang")" <<<"$known"; then
  entry=$(grep -E "^# *${lang//./\\.} " /etc/locale.gen | head -1 | sed 's/^# *//' || true)
  if [ -z "$entry" ]; then
    name=${lang%%.*}
    charset=${lang#*.}
    entry=$(grep -E "^# *$name $charset\$" /etc/locale.gen | head -1 | sed 's/^# *//' || true)
  fi
  if [ -n "$entry" ] && [ "$(id -u)" -eq 0 ]; then
    echo "Generating the locale $entry"
    echo "$entry" >>/etc/locale.gen
    locale-gen >/dev/null
  else
    echo "terminal_pictures.sh: the locale $lang is not on this machine" >&2
    exit 1
  fi
fi

if [ -z "$verla" ]; then
  build="$root/build/pictures"
  log="$build/build.log"
  mkdir -p "$build"
  if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
           -DVERLA_BUILD_TESTS=OFF -DVERLA_BUILD_BENCH=OFF &&
         cmake --build "$build" --target verla -j"$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  verla="$build/verla"
fi
verla=$(cd "$(dirname "$verla")" && pwd)/$(basename "$verla")

scratch=$(mktemp -d)
xvfb_pid=""
terminal_pid=""
cleanup() {
  set +e
  # A multiplexer outlives the terminal that showed it (screen detaches).
  case "$inside" in
    screen) screen -S "pictures-$$" -X quit >/dev/null 2>&1 ;;
    tmux) tmux -L "pictures-$$" kill-server >/dev/null 2>&1 ;;
  esac
  for pid in $terminal_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the given descriptor.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" \
  >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
DISPLAY=":$(head -1 "$scratch/display")"
export DISPLAY

cp -a "$root/demo" "$scratch/board"
# Each emulator reads its settings from a home of its own: a steady cursor
# (a blinking one would never let the window stand still), no bell, a fixed
# font, and nothing from the user's own configuration.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME"
font="DejaVu Sans Mono"

# The program's environment: the terminal's own TERM and COLORTERM, or the
# chosen TERM without COLORTERM.
if [ "$term" = native ]; then
  program=(env "LANG=$lang" "LC_ALL=$lang" "${extra[@]}" "$verla")
else
  program=(env -u COLORTERM "TERM=$term" "LANG=$lang" "LC_ALL=$lang" "${extra[@]}" "$verla")
fi
# Inside a multiplexer: no status line (the form keeps all 25 rows) and
# nothing from the user's own configuration.
case "$inside" in
  screen) program=(screen -c /dev/null -S "pictures-$$" "${program[@]}") ;;
  tmux)
    echo "set -g status off" >"$scratch/tmux.conf"
    program=(tmux -L "pictures-$$" -f "$scratch/tmux.conf" new-session "${program[@]}")
    ;;
esac
cd "$scratch/board"
export LANG="$lang" LC_ALL="$lang"
unset COLORTERM

case "$terminal" in
  xterm)
    # xterm's TERM is the one named here; the window's default colours are
    # the usual dark ones, so the border around the cells is black.
    xterm -geometry "${columns}x${rows}+0+0" -fa "$font" -fs "$font_size" -bg black -fg grey90 \
      -xrm 'XTerm*cursorBlink: false' -tn xterm-256color -e "${program[@]}" &
    ;;
  urxvt)
    urxvt -geometry "${columns}x${rows}+0+0" -fn "xft:$font:size=$font_size" -bg black -fg grey90 \
      +sb -e "${program[@]}" &
    ;;
  sakura)
    mkdir -p "$XDG_CONFIG_HOME/sakura"
    printf '[sakura]\nfont=%s %s\nblinking_cursor=No\nscrollbar=false\nshow_tab_bar=never\n' \
      "$font" "$font_size" >"$XDG_CONFIG_HOME/sakura/sakura.conf"
    sakura --columns "$columns" --rows "$rows" -x "$(printf '%q ' "${program[@]}")" &
    ;;
  xfce4-terminal)
    mkdir -p "$XDG_CONFIG_HOME/xfce4/terminal"
    encoding=""
    case "$(normalised "$lang")" in
      *iso88591*) encoding=ISO-8859-1 ;;
    esac
    {
      echo "[Configuration]"
      echo "FontName=$font $font_size"
      echo "MiscCursorBlinks=FALSE"
      echo "MiscMenubarDefault=FALSE"
      echo "MiscToolbarDefault=FALSE"
      echo "ScrollingBar=TERMINAL_SCROLLBAR_NONE"
      echo "MiscDefaultGeometry=${columns}x${rows}"
      [ -n "$encoding" ] && echo "Encoding=$encoding"
    } >"$XDG_CONFIG_HOME/xfce4/terminal/terminalrc"
    dbus-run-session -- xfce4-terminal --disable-server --geometry "${columns}x${rows}+0+0" \
      --hide-menubar --hide-toolbar --hide-scrollbar -x "${program[@]}" &
    ;;
  kitty)
    kitty --config NONE -o font_family="$font" -o font_size="$font_size" \
      -o cursor_blink_interval=0 -o remember_window_size=no \
      -o "initial_window_width=${columns}c" -o "initial_window_height=${rows}c" -o enable_audio_bell=no \
      "${program[@]}" &
    ;;
  alacritty)
    alacritty --config-file /dev/null -o "font.normal.family=$font" -o "font.size=$font_size" \
      -o "window.dimensions.columns=$columns" -o "window.dimensions.lines=$rows" \
      -o cursor.style.blinking=Never -e "${program[@]}" &
    ;;
esac
terminal_pid=$!

# The terminal's window: the largest visible top-level window smaller than the
# screen (Xvfb keeps a window of the screen's size of its own).
window=""
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | while read -r w; do
             eval "$(xdotool getwindowgeometry --shell "$w")"
             [ "$WIDTH" -lt 1280 ] && echo "$((WIDTH * HEIGHT)) $w"
           done | sort -n | tail -1 | cut -d' ' -f2 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "terminal_pictures.sh: $terminal opened no window" >&2
  exit 1
fi

# The keyboard goes to the window under the pointer (there is no window manager).
xdotool mousemove --sync 5 5
xdotool windowfocus "$window" 2>/dev/null || true

shoot() {  # picture path: waits until the window stands still, then saves it
  local last="" same=0 now
  for _ in $(seq 100); do
    sleep 0.2
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root "$scratch/screen.png"
    convert "$scratch/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$scratch/now.png"
    now=$(convert "$scratch/now.png" rgb:- | md5sum)
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 3 ] && break
    else
      same=0
    fi
    last=$now
  done
  # Without the time chunks, so the same screen gives the same file.
  convert "$scratch/now.png" -strip -define png:exclude-chunk=date,time "$1"
}

for shot in "$@"; do
  name=${shot%%:*}
  keys=""
  [ "$shot" != "$name" ] && keys=${shot#*:}
  for key in $keys; do
    case "$key" in
      size=*)  # the window resized to that many columns and rows, as a mouse would
        # From the window's size in pixels at the present number of cells
        # (not every emulator gives the window manager its cell size).
        size=${key#size=}
        eval "$(xdotool getwindowgeometry --shell "$window")"
        xdotool windowsize "$window" "$(( (WIDTH * ${size%x*} + columns - 1) / columns ))" \
          "$(( (HEIGHT * ${size#*x} + rows - 1) / rows ))"
        columns=${size%x*}
        rows=${size#*x}
        ;;
      *) xdotool key --clearmodifiers "$key" ;;
    esac
    sleep 0.1
  done
  shoot "$outdir/$name.png"
  echo "$outdir/$name.png"
done
