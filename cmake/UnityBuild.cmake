# Unity batches (TARV_UNITY_BATCH files each), written for every target of
# the tree once all folders are configured: a target's C++ sources, in the
# order it lists them, go into unity/<target>/batch_<n>.cpp in its build
# folder, and the sources themselves stay in the target as headers. A source
# added to a target (or to the folder its glob reads) joins a batch at the
# next configure. CMake's own UNITY_BUILD would do the same but includes the
# sources by absolute path, which the compiler cache hashes: a clone in
# another folder would then miss the cache. These batches include them by
# a path relative to the batch, which is the same in every clone.
#
# Targets that run moc (AUTOMOC, the UI layer) compile file by file: moc
# finds its headers beside the sources the target compiles.
#
# Files kept out of the batches (compiled on their own). A file joins this
# list when it defines, in an anonymous namespace or at file scope, a name
# another file of its target also defines, opens a namespace with `using
# namespace` that makes a later file's names ambiguous, or includes a header
# whose macros break other files (X11). In one batch the two would meet.
# Paths are from the source root.
set(tarv_unity_alone
    app/files/tree_rows.cpp
    app/markdown/preview.cpp
    app/operations/tests/project_order_test.cpp
    app/root/pane_area_render.cpp
    app/root/tests/desktop_test.cpp
    app/root/tests/key_routing_test.cpp
    app/root/tests/notice_dismissal_test.cpp
    app/root/tests/session_operations_test.cpp
    app/root/tests/window_close_test.cpp
    app/root/window_chrome.cpp
    app/shell/idle_time.cpp
    app/shell/placement.cpp
    app/shell/reveal.cpp
    app/shell/reveal_file.cpp
    app/shell/view_state.cpp
    app/sidebar/tests/project_view_test.cpp
    app/sidebar/tests/sidebar_model_test.cpp
    app/terminal/link_uri.cpp
    app/terminal/terminal_view.cpp
    app/terminal/tests/paint_test.cpp
    app/widgets/splitters.cpp
    app/window/tests/scene_header_test.cpp
    app/window/tests/status_bar_test.cpp
    app/window/tests/toolbar_test.cpp
    core/files/src/changes.cpp
    core/files/src/project_search.cpp
    core/files/src/snapshot_stores.cpp
    core/phone/src/offer.cpp
    core/phone/src/remote_pushes.cpp
    core/providers/src/integration/hook_file_write.cpp
    core/providers/src/integration/resource_copies.cpp
    core/providers/src/metadata/terminal_titles.cpp
    core/providers/tests/metadata_driver_test.cpp
    core/providers/tests/pi_extension_test.cpp
    core/repository/tests/notification_outbox_test.cpp
    core/repository/tests/session_mutations_test.cpp
    core/repository/tests/session_order_test.cpp
    core/repository/tests/session_search_test.cpp
    core/repository/tests/session_views_test.cpp
    core/repository/tests/workspace_methods_test.cpp
    core/runtime/src/holder_runtime.cpp
    core/runtime/tests/holder_attach_test.cpp
    core/runtime/tests/holder_ready_test.cpp
    core/server/src/phone_link/remote_link.cpp
    core/server/src/rpc/services_dispatcher.cpp
    core/server/src/sessions/handoff.cpp
    core/server/src/sessions/session_open.cpp
    core/server/src/sessions/session_relaunch.cpp
    core/server/tests/running_executable_test.cpp
    core/server/tests/session_interactions_test.cpp
    core/terminal/src/terminal.cpp
    core/terminal/tests/terminal_test.cpp
    libs/domain/src/title_text.cpp
    libs/domain/src/turns.cpp
    libs/domain/tests/reducer_test.cpp
    libs/domain/tests/runtime_state_test.cpp
    libs/domain/tests/title_text_test.cpp
    libs/json/tests/record_test.cpp
    libs/json/tests/union_test.cpp
    libs/protocol/src/stored_params.cpp
    libs/protocol/tests/desktop_positional_forms_test.cpp
    libs/protocol/tests/files_test.cpp
    libs/protocol/tests/frame_io_async_test.cpp
    libs/protocol/tests/frame_io_test.cpp
    libs/protocol/tests/frame_test.cpp
    libs/protocol/tests/handoff_test.cpp
    libs/protocol/tests/integration_test.cpp
    libs/protocol/tests/launcher_forms_test.cpp
    libs/protocol/tests/launcher_test.cpp
    libs/protocol/tests/navigation_test.cpp
    libs/protocol/tests/nested_records_test.cpp
    libs/protocol/tests/open_external_test.cpp
    libs/protocol/tests/permissions_test.cpp
    libs/protocol/tests/phone_link_test.cpp
    libs/protocol/tests/presence_test.cpp
    libs/protocol/tests/refusal_test.cpp
    libs/protocol/tests/session_forms_test.cpp
    libs/protocol/tests/session_operations_test.cpp
    libs/protocol/tests/session_queries_test.cpp
    libs/protocol/tests/session_record_test.cpp
    libs/protocol/tests/session_round_trip_test.cpp
    libs/protocol/tests/settings_test.cpp
    libs/protocol/tests/stored_params_test.cpp
    libs/protocol/tests/workspace_test.cpp
    libs/ui/src/compositing.cpp
    libs/ui/src/system_appearance.cpp
    libs/ui/src/theme.cpp
    libs/ui/tests/portal_file_chooser_test.cpp
    libs/ui/tests/view_cache_test.cpp
    libs/vt/src/snapshot_encode.cpp
    libs/vt/src/snapshot_entries.cpp
    libs/vt/src/snapshot_record.cpp
    libs/vt/src/terminal_osc.cpp
    libs/vt/src/terminal_search.cpp
    libs/vt/src/viewer_state.cpp
    libs/vt/src/virarez.cpp
    libs/vt/src/virarez_kitty.cpp
    libs/vt/src/virarez_render_state.cpp
    libs/vt/src/virarez_search.cpp
    libs/vt/src/virarez_view.cpp
    libs/vt/tests/snapshot_test.cpp
    libs/vt/tests/terminal_cursor_test.cpp
    libs/vt/tests/utf8_test.cpp
    libs/vt/tests/virarez_test.cpp
    libs/vt/tests/wide_run_test.cpp
    libs/vt/tests/wrap_flags_test.cpp
)

if(TARV_UNITY_BATCH LESS 2)
  return()
endif()

set(_tarv_unity_alone_paths)
foreach(file ${tarv_unity_alone})
  list(APPEND _tarv_unity_alone_paths ${CMAKE_SOURCE_DIR}/${file})
endforeach()

function(_tarv_unity_write dir index content out_units)
  set(unit ${dir}/batch_${index}.cpp)
  # Rewritten only when its list changes, so a configure does not rebuild.
  file(CONFIGURE OUTPUT ${unit} CONTENT "/* generated by cmake/UnityBuild.cmake */\n${content}" @ONLY)
  set(${out_units} ${${out_units}} ${unit} PARENT_SCOPE)
endfunction()

function(_tarv_unity_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    return()
  endif()
  get_target_property(src_dir ${target} SOURCE_DIR)
  get_target_property(bin_dir ${target} BINARY_DIR)
  get_target_property(sources ${target} SOURCES)
  set(batched)
  foreach(src ${sources})
    if(src MATCHES "\\$<" OR NOT src MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${src})
      set(src ${src_dir}/${src})
    endif()
    if(src IN_LIST _tarv_unity_alone_paths OR NOT EXISTS ${src})
      continue()
    endif()
    list(APPEND batched ${src})
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()

  set(unit_dir ${bin_dir}/unity/${target})
  set(units)
  set(content)
  set(in_batch 0)
  set(index 0)
  foreach(src ${batched})
    file(RELATIVE_PATH rel ${unit_dir} ${src})
    string(APPEND content "#include \"${rel}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL TARV_UNITY_BATCH)
      _tarv_unity_write(${unit_dir} ${index} "${content}" units)
      math(EXPR index "${index} + 1")
      set(content)
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    _tarv_unity_write(${unit_dir} ${index} "${content}" units)
  endif()
  set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  set_property(TARGET ${target} APPEND PROPERTY SOURCES ${units})
endfunction()

function(_tarv_unity_folder dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    _tarv_unity_target(${target})
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _tarv_unity_folder(${sub})
  endforeach()
endfunction()

_tarv_unity_folder(${CMAKE_SOURCE_DIR})
