# Embedded resources: the skin archive (zipped at build time from wizard/skin/themes), the
# licence text and the window icon, plus the installer's manifest on Windows.
set(QH_SKIN_ZIP ${CMAKE_BINARY_DIR}/resources/skin.zip)
set(QH_LICENCE ${CMAKE_SOURCE_DIR}/wizard/skin/licence.txt)
set(QH_ICON ${CMAKE_SOURCE_DIR}/app/resources/InstallPage.ico)
set(QH_MANIFEST ${QH_PLATFORM}/InstallPage.manifest)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB_RECURSE qh_skin_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/wizard/skin/themes/*)
add_custom_command(
  OUTPUT ${QH_SKIN_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/resources
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/pack-skin ${CMAKE_SOURCE_DIR}/wizard/skin ${QH_SKIN_ZIP}
  DEPENDS ${qh_skin_files} ${CMAKE_SOURCE_DIR}/scripts/pack-skin
  COMMENT "Packing the skin archive")
add_custom_target(qh_skin_zip DEPENDS ${QH_SKIN_ZIP})

if(WIN32)
  configure_file(${QH_PLATFORM}/resources.rc.in ${CMAKE_BINARY_DIR}/resources/resources.rc @ONLY)
  set(qh_resource_source ${CMAKE_BINARY_DIR}/resources/resources.rc)
  configure_file(${QH_PLATFORM}/manifest.rc.in ${CMAKE_BINARY_DIR}/resources/manifest.rc @ONLY)
  add_library(qh_installer_manifest OBJECT ${CMAKE_BINARY_DIR}/resources/manifest.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/resources/manifest.rc PROPERTIES OBJECT_DEPENDS ${QH_MANIFEST})
else()
  enable_language(ASM)
  configure_file(${QH_PLATFORM}/resources_linux.S.in ${CMAKE_BINARY_DIR}/resources/resources.S @ONLY)
  set(qh_resource_source ${CMAKE_BINARY_DIR}/resources/resources.S)
  add_library(qh_installer_manifest INTERFACE)  # Linux programs have no manifest
endif()
set_source_files_properties(${qh_resource_source} PROPERTIES
  OBJECT_DEPENDS "${QH_SKIN_ZIP};${QH_LICENCE};${QH_ICON}")
add_library(qh_skin_resources OBJECT ${qh_resource_source})
add_dependencies(qh_skin_resources qh_skin_zip)
