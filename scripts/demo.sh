#!/usr/bin/env bash
# make demo: a synthesized guitar phrase through the plug-in module, as a
# host plays it (gate on, the demo amp, the default cabinet: the generated
# Studio 2x12 pack), into <build>/demo.wav, with the latency and real-time
# factor.
set -euo pipefail
build=${1:-build}
bundle="$build/OlvarenVesh.vst3"
resources="$bundle/Contents/Resources"
# Only the bundled content: no amp packages of the user's documents.
export VESH_AMPS_DIR="$resources/amps" VESH_MODELS_DIR="$resources/models"

"$build"/tools/vesh-info --plugin "$bundle"

"$build"/tools/vesh-render --demo-input "$build/demo-input.wav"
# 201: Gate on; 900: Output Level -9.6 dB, as the amp and cabinet peak above
# full scale without it. Everything else keeps a fresh instance's defaults.
"$build"/tools/vesh-render --plugin "$bundle" --param 201=1 --param 900=0.3 "$build/demo-input.wav" "$build/demo.wav"
echo "wrote $build/demo.wav"
