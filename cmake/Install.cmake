# cmake --install <build> --prefix <P> lays the program out as a Linux desktop program:
#   P/lib/lumetrix/         the program folder, as build/bin assembles it: LumetrixEdit, retouch, the
#                           notice popup dravnote, the face engine library, the web-view module, the
#                           notice's messaging library and every data folder beside them
#   P/bin/LumetrixEdit      links to the programs there (each finds its program folder from its own
#   P/bin/retouch           executable, the link resolved, so it runs from any folder)
#   P/share/applications/   the desktop entry, with the photo types it opens
#   P/share/icons/hicolor/  its icon at every size (drawn by tools/appicon)
#   P/share/man/man1/       the manual pages of both programs
# The developer tools stay in the build tree.

set(LUMETRIX_PROGRAM_DIR "lib/lumetrix")
set(_bin "${CMAKE_BINARY_DIR}/bin")

install(TARGETS LumetrixEdit retouch RUNTIME DESTINATION "${LUMETRIX_PROGRAM_DIR}")
install(TARGETS velmora_karvexface LIBRARY DESTINATION "${LUMETRIX_PROGRAM_DIR}")
if(TARGET lumetrix_webkit)
  install(TARGETS lumetrix_webkit LIBRARY DESTINATION "${LUMETRIX_PROGRAM_DIR}")
endif()
# The notice popup (started by the store client, so not linked onto the PATH) and its messaging library.
install(TARGETS dravnote RUNTIME DESTINATION "${LUMETRIX_PROGRAM_DIR}")
install(TARGETS DravMsg3 LIBRARY DESTINATION "${LUMETRIX_PROGRAM_DIR}")

# The program folder's data: every folder of build/bin (models, styles, templates, samples, UI) and
# its data files, whatever the libraries put there, looked up when installing.
install(CODE "
  file(GLOB _entries LIST_DIRECTORIES true \"${_bin}/*\")
  foreach(_entry \${_entries})
    if(IS_DIRECTORY \"\${_entry}\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${LUMETRIX_PROGRAM_DIR}\" TYPE DIRECTORY
           FILES \"\${_entry}\")
    elseif(_entry MATCHES \"\\\\.(set|ini|xml|dat|txt)$\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${LUMETRIX_PROGRAM_DIR}\" TYPE FILE
           FILES \"\${_entry}\")
    endif()
  endforeach()
")

# The programs on the PATH: relative links, so that the tree can be moved as a whole; the install
# manifest lists them with the files (uninstalling removes what it lists).
foreach(_program LumetrixEdit retouch)
  install(CODE "
    set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${_program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(REMOVE \"\${_link}\")
    file(CREATE_LINK \"../${LUMETRIX_PROGRAM_DIR}/${_program}\" \"\${_link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_link}\")  # so that install_manifest.txt names it
    message(STATUS \"Installing: \${_link} -> ../${LUMETRIX_PROGRAM_DIR}/${_program}\")
  ")
endforeach()

install(FILES "${CMAKE_SOURCE_DIR}/data/desktop/com.velmora.Lumetrix.desktop" DESTINATION share/applications)
install(DIRECTORY "${CMAKE_SOURCE_DIR}/data/desktop/icons/" DESTINATION share/icons)
install(FILES "${CMAKE_SOURCE_DIR}/docs/man/LumetrixEdit.1" "${CMAKE_SOURCE_DIR}/docs/man/retouch.1"
        DESTINATION share/man/man1)

# The check of an install: into a temporary prefix, then the programs run from there (tools/check-install.sh).
if(LUMETRIX_TESTS)
  add_test(NAME install_check COMMAND "${CMAKE_SOURCE_DIR}/tools/check-install.sh" "${CMAKE_BINARY_DIR}")
  set_tests_properties(install_check PROPERTIES LABELS tools TIMEOUT 600)
endif()
