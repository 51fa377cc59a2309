# Installation, the CMake package MdpLab (one target MdpLab::framework for
# outside projects), pkg-config, manual pages and the Debian package (which
# also carries the Python package mdplab when it is built).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MDPLAB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MdpLab)

# The Tk-free layers, each its own target (MdpLab::core, MdpLab::agents, ...),
# and MdpLab::framework, all of them together. Headers keep their paths:
# #include "mdplab/core/counter.hpp" in the tree and installed alike.
set(MDPLAB_INSTALLED_LAYERS core planning agents board features game recordings gridworld)
list(APPEND MDPLAB_INSTALLED_LAYERS bandits)
set(MDPLAB_INSTALLED_TARGETS)
foreach(layer IN LISTS MDPLAB_INSTALLED_LAYERS)
  get_target_property(type mdplab_${layer} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(mdplab_${layer} PROPERTIES EXPORT_NAME ${layer})
  else()
    set_target_properties(mdplab_${layer} PROPERTIES OUTPUT_NAME mdplab-${layer} EXPORT_NAME ${layer})
  endif()
  list(APPEND MDPLAB_INSTALLED_TARGETS mdplab_${layer})
endforeach()
add_library(mdplab INTERFACE)
target_link_libraries(mdplab INTERFACE ${MDPLAB_INSTALLED_TARGETS})
set_target_properties(mdplab PROPERTIES EXPORT_NAME framework)

install(TARGETS ${MDPLAB_INSTALLED_TARGETS} mdplab EXPORT MdpLabTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT MdpLabTargets NAMESPACE MdpLab:: DESTINATION ${MDPLAB_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MdpLabConfig.cmake.in
  ${PROJECT_BINARY_DIR}/MdpLabConfig.cmake INSTALL_DESTINATION ${MDPLAB_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MdpLabConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MdpLabConfig.cmake ${PROJECT_BINARY_DIR}/MdpLabConfigVersion.cmake
  DESTINATION ${MDPLAB_CMAKE_DIR})

# Paths relative to the .pc file, so the installed tree can be moved.
file(RELATIVE_PATH MDPLAB_PC_INCLUDE_REL /P/${CMAKE_INSTALL_LIBDIR}/pkgconfig /P/${CMAKE_INSTALL_INCLUDEDIR})
# The planning layer's linear programming links GLPK where the build found it.
set(MDPLAB_PC_GLPK "")
if(GLPK_INCLUDE_DIR AND GLPK_LIBRARY)
  set(MDPLAB_PC_GLPK " -lglpk")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/mdplab.pc.in ${PROJECT_BINARY_DIR}/mdplab.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mdplab.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

foreach(program tilescape crawler)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# cpack -G DEB
set(CPACK_PACKAGE_NAME mdplab)
set(CPACK_PACKAGE_VENDOR "MdpLab")
set(CPACK_PACKAGE_CONTACT "MdpLab developers <mdplab@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# fonts-urw-base35 holds Nimbus Mono PS, the face "Courier" resolves to: the
# windows look the same on every machine.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tk8.6, fonts-urw-base35")
if(MDPLAB_BUILD_PYTHON)
  # The Python package (python/CMakeLists.txt installs it) imports NumPy.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-numpy")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
