# Release packages, made by `make package` (CPack), both from one build:
#  - the portable archive tavrolune-VERSION-linux-PROCESSOR.tar.gz: one folder
#    with the program, docs/ and lib/ (for optional private components); it has
#    no installed.txt, so the program keeps its settings and lists beside itself
#    and can update itself;
#  - the Debian package of the installed layout (below), whose dependencies
#    dpkg-shlibdeps computes from the program's libraries.
# Each gets a .sha256 file beside it, to publish with the release.
include(GNUInstallDirs)

# Packaging and installing take the tree as it is built: `make package` at the
# top builds first, and a test can package the tree other tests run from.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The installed layout (`cmake --install`, the Debian package): the programs
# and the installed.txt marker in <prefix>/lib/tavrolune/ (the marker only
# there: it chooses the layout for the programs beside it), started through
# <prefix>/bin/tavrolune and <prefix>/bin/tavrolune-console; the readme stays
# in the documentation folder and lib/tavrolune/docs leads there, where the
# Help menu looks.
set(tav_private lib/tavrolune)
set(tav_stage ${CMAKE_BINARY_DIR}/install-layout)
file(MAKE_DIRECTORY ${tav_stage}/bin)
file(WRITE ${tav_stage}/installed.txt
     "This copy of Tavrolune is installed: its settings are in ~/.config/tavrolune/ and its lists in\n"
     "~/.local/share/tavrolune/, and new versions come from the release page.\n")
file(CREATE_LINK ../${tav_private}/tavrolune ${tav_stage}/bin/tavrolune SYMBOLIC)
file(CREATE_LINK ../${tav_private}/tavrolune-console ${tav_stage}/bin/tavrolune-console SYMBOLIC)
file(CREATE_LINK ../../share/doc/tavrolune ${tav_stage}/docs SYMBOLIC)
install(TARGETS tavrolune tavrolune-console RUNTIME DESTINATION ${tav_private})
install(FILES ${tav_stage}/installed.txt ${tav_stage}/docs DESTINATION ${tav_private})
install(FILES ${tav_stage}/bin/tavrolune ${tav_stage}/bin/tavrolune-console DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian's documentation files: the copyright file names the licence in
# /usr/share/common-licenses; the changelog and the manual pages are
# compressed (gzip -n: no name or time inside, so a rebuild gives the same
# bytes).
set(tav_doc ${CMAKE_INSTALL_DATADIR}/doc/tavrolune)
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${tav_doc})
set(tav_gzipped "")
foreach(pair "cmake/changelog|changelog.gz" "docs/tavrolune.1|man/tavrolune.1.gz"
             "docs/tavrolune-console.1|man/tavrolune-console.1.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${target}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/${source} > ${CMAKE_BINARY_DIR}/${target}
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source}
                     COMMENT "Compressing ${source}")
  list(APPEND tav_gzipped ${CMAKE_BINARY_DIR}/${target})
endforeach()
add_custom_target(tav_compressed_docs ALL DEPENDS ${tav_gzipped})
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${tav_doc})
install(FILES ${CMAKE_BINARY_DIR}/man/tavrolune.1.gz ${CMAKE_BINARY_DIR}/man/tavrolune-console.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The portable folder: only what the archive asks for by its component.
install(TARGETS tavrolune tavrolune-console RUNTIME DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/docs/readme.txt DESTINATION docs COMPONENT portable EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/lib-readme.txt DESTINATION lib RENAME readme.txt
        COMPONENT portable EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME tavrolune)
set(CPACK_PACKAGE_VENDOR Tavrolune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard media player for blind and low-vision screen reader users")
set(TAVROLUNE_MAINTAINER "Tavrolune developers <tavrolune@users.noreply.github.com>" CACHE STRING
    "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TAVROLUNE_MAINTAINER}")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/${TAVROLUNE_RELEASES_REPOSITORY}")
# The long description, after the summary line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Tavrolune plays local audio and internet streams with a playlist, resume\n"
       "positions and bookmarks, changes tempo and pitch, finds internet radio\n"
       "stations, and speaks every result through the screen reader the user runs.\n"
       "tavrolune-console is the same player for a terminal and its screen reader.")
# What the program starts or loads by name rather than links: the speech
# server and screen reader, the desktop's opener, yt-dlp, the video library
# and a General MIDI SoundFont.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "speech-dispatcher, orca, xdg-utils, yt-dlp, libmpv2, timgm6mb-soundfont | fluid-soundfont-gm")
# Per generator: which install component, which layout, which file name.
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
include(CPack)
