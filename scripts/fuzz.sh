#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs
# each for N seconds (default 60): scripts/fuzz.sh [SECONDS]
# The corpus grows in build-fuzz/corpus/<target>; crashes land in
# build-fuzz/artifacts/. Not part of `make test`.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"

if ! command -v clang++ >/dev/null 2>&1; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "fuzz: installing clang"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends clang
fi

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVESH_FUZZ=ON >/dev/null
targets=(fuzz_verify_package fuzz_parse_manifest fuzz_midi_map fuzz_preset_document fuzz_processor_state
  fuzz_controller_state fuzz_nam_capture fuzz_wav fuzz_ir_pack fuzz_library_zip_import fuzz_library_meta
  fuzz_settings fuzz_panel_layout fuzz_channel_blob fuzz_update_reply fuzz_download_import fuzz_binding_args)
cmake --build "$build" -j "${FUZZ_JOBS:-4}" --target fuzz_seeds "${targets[@]}"

"$build/fuzz/fuzz_seeds" "$build/seeds"
mkdir -p "$build/artifacts"

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  extra=()
  if [ "$target" = fuzz_parse_manifest ]; then
    extra+=("-dict=$root/fuzz/manifest.dict")
  fi
  if [ "$target" = fuzz_midi_map ]; then
    extra+=("-dict=$root/fuzz/midi_map.dict")
  fi
  if [ "$target" = fuzz_preset_document ]; then
    extra+=("-dict=$root/fuzz/preset.dict")
  fi
  case "$target" in
    fuzz_nam_capture | fuzz_ir_pack | fuzz_library_meta | fuzz_settings | fuzz_panel_layout | fuzz_update_reply | \
      fuzz_binding_args)
      extra+=("-dict=$root/fuzz/json.dict") ;;
  esac
  mkdir -p "$build/seeds/$target"
  echo "fuzz: $target for ${seconds}s"
  if ! VESH_STATE_SEEDS="$build/seeds/$target" "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "${extra[@]}" \
      "$corpus" "$build/seeds/$target"; then
    echo "fuzz: $target found a failure (see $build/artifacts)"
    status=1
  fi
done
exit $status
