# vesh_install_vst3_bundle(bundle destFolder)
#
# Brings <destFolder>/<bundle name> level with the built bundle, for
# cmake --install. Files whose content is already there are left alone (a
# second install touches nothing, so hosts see no new module); a changed
# file is written beside its place and renamed over it, so a host scanning
# meanwhile finds the old file or the new one, never a half-written one;
# files the bundle no longer has are removed. The module's debug info
# (Contents/x86_64-linux/.debug) stays in the build tree.

function(vesh_install_vst3_bundle bundle dest_folder)
  get_filename_component(bundle_name "${bundle}" NAME)
  set(dest "${dest_folder}/${bundle_name}")
  if(NOT IS_DIRECTORY "${bundle}")
    message(FATAL_ERROR "${bundle} is not built")
  endif()
  file(GLOB_RECURSE wanted RELATIVE "${bundle}" LIST_DIRECTORIES false "${bundle}/*")
  list(FILTER wanted EXCLUDE REGEX "^Contents/x86_64-linux/\\.debug/")
  # A .part file is never part of a bundle: it is what an interrupted copy
  # leaves behind.
  list(FILTER wanted EXCLUDE REGEX "\\.part$")

  set(changed 0)
  foreach(rel IN LISTS wanted)
    set(from "${bundle}/${rel}")
    set(to "${dest}/${rel}")
    if(EXISTS "${to}" AND NOT IS_DIRECTORY "${to}")
      file(SIZE "${from}" from_size)
      file(SIZE "${to}" to_size)
      if(from_size EQUAL to_size)
        file(SHA256 "${from}" from_hash)
        file(SHA256 "${to}" to_hash)
        if(from_hash STREQUAL to_hash)
          continue()
        endif()
      endif()
    endif()
    get_filename_component(to_dir "${to}" DIRECTORY)
    file(MAKE_DIRECTORY "${to_dir}")
    file(COPY_FILE "${from}" "${to}.part" RESULT copied)
    if(NOT copied EQUAL 0)
      file(REMOVE "${to}.part")
      message(FATAL_ERROR "cannot copy ${from} to ${to}.part: ${copied}")
    endif()
    file(RENAME "${to}.part" "${to}" RESULT renamed)
    if(NOT renamed EQUAL 0)
      file(REMOVE "${to}.part")
      message(FATAL_ERROR "cannot rename ${to}.part to ${to}: ${renamed}")
    endif()
    math(EXPR changed "${changed} + 1")
  endforeach()

  set(removed 0)
  if(IS_DIRECTORY "${dest}")
    file(GLOB_RECURSE present RELATIVE "${dest}" LIST_DIRECTORIES false "${dest}/*")
    foreach(rel IN LISTS present)
      list(FIND wanted "${rel}" at)
      if(at EQUAL -1)
        file(REMOVE "${dest}/${rel}")
        math(EXPR removed "${removed} + 1")
      endif()
    endforeach()
  endif()
  message(STATUS "Installed: ${dest} (${changed} files written, ${removed} removed)")
endfunction()
