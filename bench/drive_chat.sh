#!/usr/bin/env bash
# Asks COUNT questions in a new conversation of the main window WINDOW (an X window id) the way a
# user does (pointer and keyboard through xdotool), giving each answer time to stream and render.
# The same page in the same window size has the same layout in the program and in the peer.
#
# usage: bench/drive_chat.sh WINDOW COUNT
set -euo pipefail
window=$1
count=$2
# Positions inside the 1120x720 window: the home's "Nova conversa" button and the composer.
new_chat=(275 126)
composer=(800 660)
questions=("Compare Python vs Rust para serviços web" "Compare React vs Vue para um painel interno"
           "Compare PostgreSQL vs MySQL para um sistema de pedidos")

xdotool mousemove --window "$window" "${new_chat[@]}" click 1
sleep 1.5
xdotool mousemove --window "$window" "${composer[@]}" click 1
for i in $(seq "$count"); do
  xdotool type --delay 5 "${questions[$((i % ${#questions[@]}))]} ($i)"
  xdotool key Return
  sleep 3
done
