# Installation, the CMake package MdpLab (one target MdpLab::framework for
# outside projects), pkg-config, manual pages and the Debian package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MDPLAB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MdpLab)

# MdpLab::framework = the learning framework and board-game engine plus the
# Tk-free grid world and text display, with headers included as in the tree.
add_library(mdplab INTERFACE)
target_link_libraries(mdplab INTERFACE framework tilescape_core)
set_target_properties(mdplab PROPERTIES EXPORT_NAME framework)
set_target_properties(framework PROPERTIES OUTPUT_NAME mdplab-framework EXPORT_NAME core)
set_target_properties(tilescape_core PROPERTIES OUTPUT_NAME mdplab-tilescape EXPORT_NAME tilescape)

install(TARGETS framework tilescape_core mdplab EXPORT MdpLabTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mdplab)
install(EXPORT MdpLabTargets NAMESPACE MdpLab:: DESTINATION ${MDPLAB_CMAKE_DIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/framework/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mdplab
  FILES_MATCHING PATTERN "*.hpp")
# The grid world and its text display; not the window nor the program's own
# command line and main flow.
file(GLOB TILESCAPE_HEADERS ${PROJECT_SOURCE_DIR}/tilescape/*.hpp)
list(FILTER TILESCAPE_HEADERS EXCLUDE REGEX "/(graphics|userAction|mainFlow|options|programEnd|textUserAction)[^/]*$")
install(FILES ${TILESCAPE_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mdplab)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MdpLabConfig.cmake.in
  ${PROJECT_BINARY_DIR}/MdpLabConfig.cmake INSTALL_DESTINATION ${MDPLAB_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MdpLabConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MdpLabConfig.cmake ${PROJECT_BINARY_DIR}/MdpLabConfigVersion.cmake
  DESTINATION ${MDPLAB_CMAKE_DIR})

# Paths relative to the .pc file, so the installed tree can be moved.
file(RELATIVE_PATH MDPLAB_PC_INCLUDE_REL /P/${CMAKE_INSTALL_LIBDIR}/pkgconfig /P/${CMAKE_INSTALL_INCLUDEDIR}/mdplab)
configure_file(${PROJECT_SOURCE_DIR}/cmake/mdplab.pc.in ${PROJECT_BINARY_DIR}/mdplab.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mdplab.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

foreach(program tilescape crawler)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# cpack -G DEB
set(CPACK_PACKAGE_NAME mdplab)
set(CPACK_PACKAGE_VENDOR "MdpLab")
set(CPACK_PACKAGE_CONTACT "MdpLab developers <mdplab@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tk8.6")
set(CPACK_STRIP_FILES ON)
include(CPack)
