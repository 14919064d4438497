# Embedded resources: the skin archive (zipped at build time from wizard/skin/themes), the
# licence text and the window icon, plus the installer's manifest on Windows and the interface
# face on Linux.
set(QH_SKIN_ZIP ${CMAKE_BINARY_DIR}/resources/skin.zip)
set(QH_LICENCE ${CMAKE_SOURCE_DIR}/wizard/skin/licence.txt)
set(QH_ICON ${CMAKE_SOURCE_DIR}/app/resources/InstallPage.ico)
set(QH_MANIFEST ${QH_PLATFORM}/InstallPage.manifest)
set(qh_resource_files ${QH_SKIN_ZIP} ${QH_LICENCE} ${QH_ICON})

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
  # The interface face cut down to the characters of the skin, the licence and the sources that
  # hold the program's texts, the product file's among them (scripts/make-interface-font).
  set(QH_INTERFACE_REGULAR ${CMAKE_BINARY_DIR}/resources/interface-regular.otf)
  set(QH_INTERFACE_BOLD ${CMAKE_BINARY_DIR}/resources/interface-bold.otf)
  file(GLOB_RECURSE qh_text_sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/wizard/skin/themes/*.xml
       ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/app/*.h
       ${CMAKE_SOURCE_DIR}/engine/*.cpp ${CMAKE_SOURCE_DIR}/engine/*.h
       ${CMAKE_SOURCE_DIR}/product/*.cpp ${CMAKE_SOURCE_DIR}/product/*.h
       ${CMAKE_SOURCE_DIR}/ui/*.cpp ${CMAKE_SOURCE_DIR}/ui/*.h
       ${CMAKE_SOURCE_DIR}/wizard/*.cpp ${CMAKE_SOURCE_DIR}/wizard/*.h)
  list(APPEND qh_text_sources ${QH_PRODUCT_FILE})
  add_custom_command(
    OUTPUT ${QH_INTERFACE_REGULAR} ${QH_INTERFACE_BOLD}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make-interface-font
            ${CMAKE_BINARY_DIR}/resources ${QH_LICENCE} ${qh_text_sources}
    DEPENDS ${qh_text_sources} ${QH_LICENCE} ${CMAKE_SOURCE_DIR}/scripts/make-interface-font
    COMMENT "Cutting the interface face")
  add_custom_target(qh_interface_face DEPENDS ${QH_INTERFACE_REGULAR} ${QH_INTERFACE_BOLD})
  list(APPEND qh_resource_files ${QH_INTERFACE_REGULAR} ${QH_INTERFACE_BOLD})

  enable_language(ASM)
  configure_file(${QH_PLATFORM}/resources_linux.S.in ${CMAKE_BINARY_DIR}/resources/resources.S @ONLY)
  set(qh_resource_source ${CMAKE_BINARY_DIR}/resources/resources.S)
  add_library(qh_installer_manifest INTERFACE)  # Linux programs have no manifest
endif()
set_source_files_properties(${qh_resource_source} PROPERTIES
  OBJECT_DEPENDS "${qh_resource_files}")
add_library(qh_skin_resources OBJECT ${qh_resource_source})
add_dependencies(qh_skin_resources qh_skin_zip)
if(TARGET qh_interface_face)
  add_dependencies(qh_skin_resources qh_interface_face)
endif()
