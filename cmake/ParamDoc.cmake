# The parameter reference. make-param-doc reads the parameters the built
# plug-in registers into <build>/docs/parameters.md; docs/parameters.md is
# that file checked in, and a test keeps the two level. The plug-in sees
# only the bundled content here (amps, models, IRs) and a home of its own,
# so the file does not depend on who builds it.

set(VESH_PARAM_DOC "${PROJECT_BINARY_DIR}/docs/parameters.md")
set(VESH_PARAM_DOC_HOME "${PROJECT_BINARY_DIR}/docs/home")
set(VESH_PARAM_DOC_ENV
  "HOME=${VESH_PARAM_DOC_HOME}"
  "XDG_CONFIG_HOME=${VESH_PARAM_DOC_HOME}/.config"
  "VESH_AMPS_DIR=${VESH_PLUGIN_BUNDLE}/Contents/Resources/amps"
  "VESH_MODELS_DIR=${VESH_DEMO_MODELS_DIR}"
  "VESH_IR_DIR=${VESH_DEMO_IR_DIR}")

add_custom_command(
  OUTPUT "${VESH_PARAM_DOC}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${VESH_PARAM_DOC_HOME}"
  COMMAND ${CMAKE_COMMAND} -E env ${VESH_PARAM_DOC_ENV}
          $<TARGET_FILE:make-param-doc> --plugin "${VESH_PLUGIN_BUNDLE}" --out "${VESH_PARAM_DOC}"
  DEPENDS make-param-doc olvaren_vesh ${_vesh_demo_amp_files} ${_vesh_demo_ir_files}
  COMMENT "Writing docs/parameters.md from the plug-in's parameters"
  VERBATIM)
add_custom_target(vesh_param_doc ALL DEPENDS "${VESH_PARAM_DOC}")
add_dependencies(vesh_param_doc olvaren_vesh_bundle)
