# Writes the desktop entry at install time, when the prefix is known (it
# may be given to cmake --install): Exec the installed program, Path its
# data folder, where it finds its music module.
#   TD_DESKTOP_TEMPLATE  the entry with @TD_DESKTOP_EXEC@ and @TD_DESKTOP_PATH@
#   TD_BINDIR, TD_DATADIR  the install folders, relative to the prefix or absolute

function(td_absolute dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

td_absolute("${TD_BINDIR}" bindir)
td_absolute("${TD_DATADIR}" datadir)
set(program "${bindir}/talldrifter")
set(folder "${datadir}/talldrifter")
if(program MATCHES "[\n\r]" OR folder MATCHES "[\n\r]")
  message(FATAL_ERROR "the install prefix holds a line break; a desktop entry cannot name it")
endif()

# Exec: a plain path as it is; any other quoted, with \ " ` $ escaped
# inside the quotes, then every backslash doubled as the entry's strings
# need, and % doubled as Exec needs.
if(program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(exec "${program}")
else()
  set(exec "${program}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
endif()
string(REPLACE "\\" "\\\\" path "${folder}")

set(TD_DESKTOP_EXEC "${exec}")
set(TD_DESKTOP_PATH "${path}")
set(entry "$ENV{DESTDIR}${datadir}/applications/talldrifter.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${TD_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
# Listed in install_manifest.txt with the files install() copies, so that
# an uninstall from the list removes it too.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
