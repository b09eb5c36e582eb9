# The bundled presets. make-presets writes the factory presets and starter
# rigs into the build tree's resources/presets at build time, over the demo
# amp and the bundled IR folder, so no preset file is checked in.

set(VESH_PRESETS_OUT_DIR "${PROJECT_BINARY_DIR}/resources/presets")
set(_vesh_bundled_preset_files
  "${VESH_PRESETS_OUT_DIR}/factory/Clean/Glass.veshpreset"
  "${VESH_PRESETS_OUT_DIR}/factory/Clean/Warm Jazz.veshpreset"
  "${VESH_PRESETS_OUT_DIR}/factory/Clean/Edge.veshpreset"
  "${VESH_PRESETS_OUT_DIR}/factory/Drive/Crunch.veshpreset"
  "${VESH_PRESETS_OUT_DIR}/factory/Drive/Lead.veshpreset"
  "${VESH_PRESETS_OUT_DIR}/starter/Practice Clean.veshpreset"
  "${VESH_PRESETS_OUT_DIR}/starter/Blues Breakup.veshpreset"
  "${VESH_PRESETS_OUT_DIR}/starter/High Gain Rhythm.veshpreset")

add_custom_command(
  OUTPUT ${_vesh_bundled_preset_files}
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${VESH_PRESETS_OUT_DIR}"
  COMMAND make-presets --out "${VESH_PRESETS_OUT_DIR}" --models "${VESH_DEMO_MODELS_DIR}" --ir "${VESH_DEMO_IR_DIR}"
  DEPENDS make-presets ${_vesh_demo_amp_files} ${_vesh_demo_ir_files}
  COMMENT "Writing the factory presets and starter rigs into resources/presets"
  VERBATIM)
add_custom_target(vesh_bundled_presets ALL DEPENDS ${_vesh_bundled_preset_files})
