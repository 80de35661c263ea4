# The game's two fonts, copied at build time from Debian's free font packages
# (tools/install-deps.sh installs them) under the names the game loads, each
# with its package's licence text beside it. FreeType reads the TrueType sans
# under its .otf name.
set(VQ_FONT_LIBRASANS_SOURCE /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
  CACHE FILEPATH "The font copied to fonts/LibraSans/LibraSans.otf")
set(VQ_FONT_LIBRASANS_LICENCE /usr/share/doc/fonts-liberation2/copyright
  CACHE FILEPATH "Its licence text")
set(VQ_FONT_SLAPA_SOURCE /usr/share/fonts/opentype/roboto/slab/RobotoSlab-Bold.otf
  CACHE FILEPATH "The font copied to fonts/Slapa/Slapa.otf")
set(VQ_FONT_SLAPA_LICENCE /usr/share/doc/fonts-roboto-slab/copyright
  CACHE FILEPATH "Its licence text")

foreach(f VQ_FONT_LIBRASANS_SOURCE VQ_FONT_LIBRASANS_LICENCE VQ_FONT_SLAPA_SOURCE VQ_FONT_SLAPA_LICENCE)
  if(NOT EXISTS ${${f}})
    message(FATAL_ERROR "Missing ${${f}}: run tools/install-deps.sh (fonts-liberation2, fonts-roboto-slab)")
  endif()
endforeach()

set(font_outputs
  ${VQ_ASSETS_OUT}/fonts/LibraSans/LibraSans.otf ${VQ_ASSETS_OUT}/fonts/LibraSans/LICENSE.txt
  ${VQ_ASSETS_OUT}/fonts/Slapa/Slapa.otf ${VQ_ASSETS_OUT}/fonts/Slapa/LICENSE.txt)
add_custom_command(OUTPUT ${font_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VQ_ASSETS_OUT}/fonts/LibraSans ${VQ_ASSETS_OUT}/fonts/Slapa
  COMMAND ${CMAKE_COMMAND} -E copy ${VQ_FONT_LIBRASANS_SOURCE} ${VQ_ASSETS_OUT}/fonts/LibraSans/LibraSans.otf
  COMMAND ${CMAKE_COMMAND} -E copy ${VQ_FONT_LIBRASANS_LICENCE} ${VQ_ASSETS_OUT}/fonts/LibraSans/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${VQ_FONT_SLAPA_SOURCE} ${VQ_ASSETS_OUT}/fonts/Slapa/Slapa.otf
  COMMAND ${CMAKE_COMMAND} -E copy ${VQ_FONT_SLAPA_LICENCE} ${VQ_ASSETS_OUT}/fonts/Slapa/LICENSE.txt
  DEPENDS ${VQ_FONT_LIBRASANS_SOURCE} ${VQ_FONT_LIBRASANS_LICENCE} ${VQ_FONT_SLAPA_SOURCE} ${VQ_FONT_SLAPA_LICENCE}
  COMMENT "Copying the game's fonts" VERBATIM)
add_custom_target(game_fonts DEPENDS ${font_outputs})
vq_add_asset_target(game_fonts)
