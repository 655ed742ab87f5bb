# System libraries behind the platform stand-ins.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUMETRIX_GIO REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0 gio-unix-2.0)
target_link_libraries(platform PRIVATE PkgConfig::LUMETRIX_GIO)
# The store client's local database.
find_package(SQLite3 REQUIRED)
target_link_libraries(platform PRIVATE SQLite::SQLite3)
# Windows, input and events of the UI framework.
pkg_check_modules(LUMETRIX_SDL2 REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(platform PRIVATE PkgConfig::LUMETRIX_SDL2)
# The windows' shapes (the rounded corners of a window that draws its own frame): the X shape extension.
pkg_check_modules(LUMETRIX_XEXT REQUIRED IMPORTED_TARGET x11 xext)
target_link_libraries(platform PRIVATE PkgConfig::LUMETRIX_XEXT)

# The version record compiled into every binary that links the platform layer.
set(_tweak "${PROJECT_VERSION_TWEAK}")
if(_tweak STREQUAL "")
  set(_tweak 0)
endif()
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/VersionInfo.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  LUMETRIX_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  LUMETRIX_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  LUMETRIX_VERSION_BUILD=${PROJECT_VERSION_PATCH}
  LUMETRIX_VERSION_REVISION=${_tweak}
  "LUMETRIX_COMPANY_NAME=\"Velmora, Inc.\""
  "LUMETRIX_PRODUCT_NAME=\"Velmora Lumetrix+\"")
