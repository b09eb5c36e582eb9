# vesh_add_vst3_bundle(target NAME resourcesDir [OUTPUT_DIR dir])
#
# Lays out a MODULE library target as a Linux VST 3 bundle:
#   <dir>/NAME.vst3/Contents/x86_64-linux/NAME.so
#   <dir>/NAME.vst3/Contents/Resources/   (a copy of resourcesDir, if given)
# <dir> defaults to the top of the build tree. The module is compiled with
# hidden visibility and a version script exports only the VST 3 entry
# points; the entry-point objects are linked in. The bundle folder is kept
# in the target property VESH_VST3_BUNDLE.
#
# The linker writes Contents/x86_64-linux/.debug/NAME.so.debug, the module
# with its debug info, where gdb looks for it. NAME.so is a copy without
# debug info (and a link to that file), put in place by rename: a host
# scanning during a relink finds the old module or the new one, never a
# half-written file.
function(vesh_add_vst3_bundle target name resources_dir)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "" ${ARGN})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR "${PROJECT_BINARY_DIR}")
  endif()
  set(bundle "${ARG_OUTPUT_DIR}/${name}.vst3")
  set(exports "${CMAKE_CURRENT_BINARY_DIR}/${target}_exports.map")
  # Written only when the text changes: the module depends on it, and a
  # new time stamp on every configure would relink it.
  file(CONFIGURE OUTPUT "${exports}"
    CONTENT "{\n  global:\n    GetPluginFactory;\n    ModuleEntry;\n    ModuleExit;\n    InitDll;\n    ExitDll;\n  local:\n    *;\n};\n")
  set(module_dir "${bundle}/Contents/x86_64-linux")
  set(module "${module_dir}/${name}.so")

  vesh_common_options(${target})
  target_link_libraries(${target} PRIVATE vesh_vst3_entry vesh_vst3)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${name}"
    SUFFIX ".so.debug"
    LIBRARY_OUTPUT_DIRECTORY "${module_dir}/.debug"
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${exports}"
    VESH_VST3_BUNDLE "${bundle}")
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${exports}"
    "LINKER:--no-undefined")

  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_OBJCOPY}" --strip-debug "--add-gnu-debuglink=$<TARGET_FILE:${target}>"
            "$<TARGET_FILE:${target}>" "${module}.part"
    COMMAND ${CMAKE_COMMAND} -E rename "${module}.part" "${module}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle}/Contents/Resources"
    VERBATIM)
  if(resources_dir AND IS_DIRECTORY "${resources_dir}")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${resources_dir}" "${bundle}/Contents/Resources"
      VERBATIM)
  endif()
endfunction()
