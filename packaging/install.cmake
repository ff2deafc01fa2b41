# What `cmake --install` puts where, and the Debian packages CPack makes from
# the same rules. Each install rule names its component: `game` becomes the
# package quenmarl; a `server` component becomes quenmarl-server, which
# depends on quenmarl.
include(GNUInstallDirs)

install(TARGETS quenmarl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
# The installed binary finds these at <bindir>/../share/quenmarl.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quenmarl
        COMPONENT game PATTERN README.md EXCLUDE)
configure_file(${PROJECT_SOURCE_DIR}/docs/quenmarl.6.in quenmarl.6 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quenmarl.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
        COMPONENT game)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in changelog @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright
              ${PROJECT_BINARY_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenmarl)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quenmarl Ashreach developers <maintainers@users.noreply.c-seed-6fe76d25.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Debian wants man pages and the changelog compressed; a plain install keeps
# them as written.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress-for-debian.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
# A package per component, even while `game` is the only one.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
list(REMOVE_ITEM CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME quenmarl)
string(CONCAT CPACK_DEBIAN_GAME_DESCRIPTION
    "text-console role-playing game\n"
    "Quenmarl Ashreach is a single-player role-playing game drawn in an 80x25\n"
    "terminal. Create a character, walk it across fourteen zones of text maps,\n"
    "fight what you meet, level up, visit towns and trade gear; the character is\n"
    "kept in a folder of the player's own.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME quenmarl-server)
set(CPACK_COMPONENT_SERVER_DEPENDS game)

include(CPack)
