# How a program chooses its variants: every program that has them names, when
# it is linked, the implementation of each variant point it uses, and the
# libraries written against a variant point link whatever the program named
# (through a generator expression on these target properties). There is no
# other way of choosing: no run-time hook and no conditional compilation.
#
#   DIALOGS        the dialog layer's backend: varnol_dialog_headless (tests,
#                  the off-screen exporter), varnol_dialog_fltk (Linux windows)
#                  or varnol_dialog_win32 (Windows windows)
#   GL             the library the OpenGL functions come from: Mesa's
#                  off-screen one (varnol_offscreen_gl) or the window
#                  system's; by default the one of the dialog backend
#   SPRITE_EXPORT  what -X does: varnol_sprite_export (exports, drawing
#                  off-screen) or varnol_sprite_export_handoff (hands the
#                  command line to varnol_sprites beside the program); by
#                  default the hand-off on Linux, where Mesa's off-screen GL
#                  cannot share a program with the window system's, and the
#                  export itself on Windows, whose off-screen context uses
#                  the system's GL
#   DIALOG_COMMANDS where Easy mode, the character viewer and the
#                  correspondence-file dialog run: varnol_dialog_commands (in
#                  the program, with its dialog backend; the default) or
#                  varnol_dialog_commands_handoff (hands the command line to
#                  varnol_dialogs beside the program: varnol on Linux, which
#                  then names no dialog backend)
function(varnol_variants target)
  cmake_parse_arguments(V "" "DIALOGS;GL;SPRITE_EXPORT;DIALOG_COMMANDS" "" ${ARGN})
  if(V_DIALOGS)
    set_target_properties(${target} PROPERTIES VARNOL_DIALOG_BACKEND ${V_DIALOGS})
    if(NOT V_GL)
      if(V_DIALOGS STREQUAL "varnol_dialog_headless")
        if(WIN32)
          set(V_GL opengl32 glu32)
        else()
          set(V_GL varnol_offscreen_gl)
        endif()
      elseif(V_DIALOGS STREQUAL "varnol_dialog_fltk")
        set(V_GL OpenGL::GL)
      else()
        set(V_GL opengl32)
      endif()
    endif()
  endif()
  if(V_GL)
    set_target_properties(${target} PROPERTIES VARNOL_GL "${V_GL}")
  endif()
  if(NOT V_SPRITE_EXPORT)
    if(WIN32)
      set(V_SPRITE_EXPORT varnol_sprite_export)
    else()
      set(V_SPRITE_EXPORT varnol_sprite_export_handoff)
    endif()
  endif()
  set_target_properties(${target} PROPERTIES VARNOL_SPRITE_EXPORT ${V_SPRITE_EXPORT})
  if(NOT V_DIALOG_COMMANDS)
    set(V_DIALOG_COMMANDS varnol_dialog_commands)
  endif()
  set_target_properties(${target} PROPERTIES VARNOL_DIALOG_COMMANDS ${V_DIALOG_COMMANDS})
endfunction()
