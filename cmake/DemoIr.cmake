# The bundled IR folder. make-ir-pack writes it into the build tree's
# resources/ir at build time (mics.json, the packs of codes 0, 1 and 3 and
# the synth cabinets), so no WAV file is checked in.

set(VESH_DEMO_IR_DIR "${PROJECT_BINARY_DIR}/resources/ir")
set(_vesh_demo_ir_files
  "${VESH_DEMO_IR_DIR}/mic_position/mics.json"
  "${VESH_DEMO_IR_DIR}/mic_position/closed_4x12/pack.json"
  "${VESH_DEMO_IR_DIR}/mic_position/open_1x12/pack.json"
  "${VESH_DEMO_IR_DIR}/mic_position/studio_2x12/pack.json"
  "${VESH_DEMO_IR_DIR}/synth/modern_4x12.wav"
  "${VESH_DEMO_IR_DIR}/synth/vintage_2x12.wav"
  "${VESH_DEMO_IR_DIR}/synth/small_combo.wav")

add_custom_command(
  OUTPUT ${_vesh_demo_ir_files}
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${VESH_DEMO_IR_DIR}"
  COMMAND make-ir-pack --out "${VESH_DEMO_IR_DIR}"
  DEPENDS make-ir-pack
  COMMENT "Writing the IR folder into resources/ir"
  VERBATIM)
add_custom_target(vesh_demo_ir ALL DEPENDS ${_vesh_demo_ir_files})
