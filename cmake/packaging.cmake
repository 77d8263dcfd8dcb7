# Installation (cmake --install) and the Debian package (make package, CPack): the application,
# the simulated portal, the desktop entry, the icon in the hicolor sizes and the AppStream file.
include(GNUInstallDirs)

# The icon sizes are drawn from our own artwork by tools/make_assets at build time.
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(make_assets tools/make_assets/make_assets.cpp)
target_link_libraries(make_assets PRIVATE tickmere_options Qt6::Gui)
set(hicolor_dir ${PROJECT_BINARY_DIR}/hicolor)
add_custom_command(OUTPUT ${hicolor_dir}/256x256/apps/tickmere.png
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:make_assets>
    --hicolor ${hicolor_dir}
  DEPENDS make_assets
  COMMENT "Drawing the hicolor icons")
add_custom_target(hicolor_icons ALL DEPENDS ${hicolor_dir}/256x256/apps/tickmere.png)

set(app_id com.vantrell.Tickmere)
configure_file(packaging/${app_id}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${app_id}.metainfo.xml
  @ONLY)

install(TARGETS tickmere tickmere-portal-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The logo and the window icon, found through the resource folder {prefix}/share/tickmere.
install(DIRECTORY assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tickmere/assets)
install(FILES packaging/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/${app_id}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${hicolor_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES docs/screenshot.png DESTINATION ${CMAKE_INSTALL_DATADIR}/tickmere/screenshots)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tickmere)
set(CPACK_PACKAGE_VENDOR Vantrell)
set(CPACK_PACKAGE_CONTACT "Vantrell Support <support@vantrell.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Market scanner for the Pakistan Stock Exchange")
set(CPACK_PACKAGE_DESCRIPTION
  "Reads the exchange's market watch every 30 seconds, ranks every symbol by traded volume, scores each one and shows the Top 100 with alerts, tickers, a momentum ranking and a monitor of the user's own symbols.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.vantrell.example)
# Depends comes from the shared libraries the binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-noto-color-emoji")
include(CPack)
