# Runs at install time (cmake --install, cpack): writes the files whose text
# depends on where the package goes or that Debian wants compressed, in a
# folder under WORK_DIR, and installs them under the prefix of this install.
#   - the manual page, with the version and the installed documentation
#     directory filled in, compressed (gzip -9n: no name or time inside, so
#     the same page gives the same bytes);
#   - share/doc/verla/copyright: the licence in Debian's machine-readable
#     copyright format;
#   - share/doc/verla/changelog.gz: the changelog, compressed the same way.
# Expects SOURCE_DIR, WORK_DIR, VERSION, DOCDIR and MANDIR (the last two as
# GNUInstallDirs gives them, relative to the prefix or absolute).

foreach(dir DOCDIR MANDIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(full_${dir} "${${dir}}")
  else()
    set(full_${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()
# A folder of this install's own: installs and packagings may run at once.
string(RANDOM LENGTH 12 tag)
set(WORK_DIR "${WORK_DIR}/${tag}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(verla_gzip source target)
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip -9n ${source} failed")
  endif()
endfunction()

# The manual page.
set(VERLA_VERSION "${VERSION}")
set(VERLA_DOCDIR "${full_DOCDIR}")
configure_file("${SOURCE_DIR}/doc/verla.1" "${WORK_DIR}/verla.1" @ONLY)
verla_gzip("${WORK_DIR}/verla.1" "${WORK_DIR}/verla.1.gz")

# The copyright file: the licence's own text, each line indented by one
# space and an empty line written as " .".
file(READ "${SOURCE_DIR}/LICENSE" licence)
if(NOT licence MATCHES "^MIT License\n\n+Copyright (\\(c\\) )?([^\n]*)\n\n+(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: expected the MIT License, its copyright line and its text")
endif()
set(notice "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n\n+" "\n.\n" body "${CMAKE_MATCH_3}")
string(REPLACE "\n" "\n " body " ${body}\n")
# Debian calls this licence Expat.
file(WRITE "${WORK_DIR}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: verla\n"
  "\n"
  "Files: *\n"
  "Copyright: ${notice}\n"
  "License: Expat\n"
  "\n"
  "License: Expat\n"
  "${body}")

verla_gzip("${SOURCE_DIR}/doc/changelog" "${WORK_DIR}/changelog.gz")

file(INSTALL DESTINATION "${full_MANDIR}/man1" TYPE FILE FILES "${WORK_DIR}/verla.1.gz")
file(INSTALL DESTINATION "${full_DOCDIR}" TYPE FILE FILES "${WORK_DIR}/copyright" "${WORK_DIR}/changelog.gz")
file(REMOVE_RECURSE "${WORK_DIR}")
