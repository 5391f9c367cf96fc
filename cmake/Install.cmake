# What `cmake --install` puts where XDG desktops look: the program, its
# application-menu entry, its icon at the usual sizes and the project file's
# MIME type, so the program appears in the menu and opens .qrx projects and
# pictures from a file manager.
include(GNUInstallDirs)

set(QRL_ICON_SIZES 16 32 48 64 128 256)
set(qrl_icons ${CMAKE_BINARY_DIR}/icons/hicolor)
add_executable(qrl_icon_sizes ${CMAKE_SOURCE_DIR}/resources/desktop/icon_sizes.cpp)
target_include_directories(qrl_icon_sizes PRIVATE ${LODEPNG_INCLUDE_DIR})
target_link_libraries(qrl_icon_sizes PRIVATE lodepng)
set(qrl_icon_files)
foreach(size ${QRL_ICON_SIZES})
  list(APPEND qrl_icon_files ${qrl_icons}/${size}x${size}/apps/quorel.png)
endforeach()
add_custom_command(OUTPUT ${qrl_icon_files}
  COMMAND qrl_icon_sizes ${CMAKE_SOURCE_DIR}/resources/icon.png ${qrl_icons} ${QRL_ICON_SIZES}
  DEPENDS qrl_icon_sizes ${CMAKE_SOURCE_DIR}/resources/icon.png
  COMMENT "Making the icon's sizes" VERBATIM)
add_custom_target(qrl_icons ALL DEPENDS ${qrl_icon_files})

install(TARGETS quorel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/quorel.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${qrl_icons} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/quorel-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME quorel.xml)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons_LICENSE.txt ${CMAKE_SOURCE_DIR}/resources/spleen_LICENSE.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Straight into a live system (no DESTDIR), the desktop's caches learn of the
# new files at once; a package's own scripts do this where one is made.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(QRL_UPDATE_MIME update-mime-database)
    find_program(QRL_UPDATE_DESKTOP update-desktop-database)
    find_program(QRL_UPDATE_ICONS gtk-update-icon-cache)
    if(QRL_UPDATE_MIME)
      execute_process(COMMAND ${QRL_UPDATE_MIME} "${CMAKE_INSTALL_PREFIX}/share/mime" OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(QRL_UPDATE_DESKTOP)
      execute_process(COMMAND ${QRL_UPDATE_DESKTOP} "${CMAKE_INSTALL_PREFIX}/share/applications"
                      OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(QRL_UPDATE_ICONS)
      execute_process(COMMAND ${QRL_UPDATE_ICONS} -q -t "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor"
                      OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
]])

# The installed tree, checked: every file in place, the menu entry valid,
# the MIME file well formed, the icons the sizes they say.
add_test(NAME install.desktop_files
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/cmake/tests/install_test.py
          --build ${CMAKE_BINARY_DIR} --sizes ${QRL_ICON_SIZES})
set_tests_properties(install.desktop_files PROPERTIES TIMEOUT 120)
