#!/usr/bin/env bash
# Makes the built-in looks in presets/ with the plug-in's own export: for each
# look, `ofxhost render` sets its values on a fresh instance and presses
# "Export Preset", and a scripted save dialog names the file. What a look sets
# is listed below; every other saved parameter keeps its default.
# Usage: make-presets.sh [BUILD_DIR]   (default: the repository's build/)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${1:-$root/build}
host=$build/tools/ofxhost/ofxhost
bundle=$build/bundle/Sorvelane.ofx.bundle
out=$here/presets

# A private home, so the instance's user folders stay out of the user's, and a
# zenity that answers the save dialog with the file in $target and the
# confirmation with OK.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/home"
cat > "$scratch/bin/zenity" <<'ZENITY'
#!/bin/sh
case "$1" in --file-selection) printf '%s\n' "$target" ;; esac
exit 0
ZENITY
chmod +x "$scratch/bin/zenity"

export_look() {
  local name=$1
  shift
  local sets=()
  for value in "$@"; do sets+=(--set "$value"); done
  target="$out/$name.xml" HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" \
    XDG_CONFIG_HOME="$scratch/home/config" DISPLAY="${DISPLAY:-:0}" PATH="$scratch/bin:$PATH" \
    "$host" render "$bundle" --size 64x36 -o "$scratch/frame.exr" "${sets[@]}" --press preset_save >/dev/null \
    2> >(grep -v '^ofxhost: colour' >&2)
  echo "wrote $out/$name.xml"
}

rm -f "$out"/*.xml
mkdir -p "$out"
# Grain: the film size sets how large the grain is in the frame (a 16mm
# negative is enlarged about twice as much as a 35mm one), the stock sets how
# fine it is (slow daylight stocks fine, fast tungsten stocks coarse, more so
# in the shadows).
export_look "Fine Grain 35mm" grain_enabled=on grain_grainSize=0.7 grain_grainBlend=0.8
export_look "Coarse Grain 35mm" grain_enabled=on grain_grainSize=1.3 grain_grainBlend=1.0 \
  grain_grainSpatialGlobalOffset=0.45 grain_grainLuma0=0.6 grain_grainLuma1=0.6
export_look "Fine Grain 16mm" grain_enabled=on grain_grainSize=1.2 grain_grainBlend=0.9
export_look "Coarse Grain 16mm" grain_enabled=on grain_grainSize=1.8 grain_grainBlend=1.3 \
  grain_grainSpatialGlobalOffset=0.4 grain_grainLuma0=0.65 grain_grainLuma1=0.6 \
  grain_grainSeparationStrength=1.35

# Highlights that bloom softly into their surroundings, as through a light
# diffusion filter, and nothing else.
export_look "Soft Highlights" diffusion_enabled=on diffusion_radius=8 diffusion_strength=0.8

# Night exteriors: street lights and windows with a wide, red-orange
# halation, and the grain of a fast stock, strongest in the shadows.
export_look "Night Exterior Halation" halation_enabled=on halation_spatialStrength=4.5 halation_deltaHue=-0.08 \
  halation_deltaSat=0.85 halation_deltaBrightness=0.8 halation_highlightSeparation=0.65 \
  grain_enabled=on grain_grainSize=1.2 grain_grainBlend=0.7 grain_grainLuma0=0.7 grain_grainLuma1=0.6

# A gentle all-round start: soft highlights, a little halation, fine grain,
# and the finest detail eased.
export_look "Soft Look" diffusion_enabled=on diffusion_radius=6 diffusion_strength=0.6 \
  halation_enabled=on halation_spatialStrength=2.5 halation_blend=0.6 \
  grain_enabled=on grain_grainSize=0.9 grain_grainBlend=0.6 \
  freqSep_enabled=on freqSep_gain1_1=-0.4 freqSep_gain1_2=-0.25
