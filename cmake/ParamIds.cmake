# The editor page's id module. make-param-ids writes param_ids.js from the
# parameter table into <build>/resources/editor, which the bundle's
# Resources folder takes on top of the checked-in page.

set(VESH_PARAM_IDS "${PROJECT_BINARY_DIR}/resources/editor/param_ids.js")
add_custom_command(
  OUTPUT "${VESH_PARAM_IDS}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/resources/editor"
  COMMAND $<TARGET_FILE:make-param-ids> --out "${VESH_PARAM_IDS}"
  DEPENDS make-param-ids
  COMMENT "Writing the editor's param_ids.js from the parameter table"
  VERBATIM)
add_custom_target(vesh_param_ids ALL DEPENDS "${VESH_PARAM_IDS}")
add_dependencies(olvaren_vesh_bundle vesh_param_ids)
