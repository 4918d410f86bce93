# Runs at install time: writes the desktop entry of the application menu for the installed
# program to ORVANTA_ENTRY_FILE and installs it as share/applications/orvanta-agent.desktop.
# ORVANTA_BINDIR and ORVANTA_DATADIR are the install folders, relative to the prefix or absolute.
foreach(folder ORVANTA_BINDIR ORVANTA_DATADIR)
  if(NOT IS_ABSOLUTE "${${folder}}")
    set(${folder} "${CMAKE_INSTALL_PREFIX}/${${folder}}")
  endif()
endforeach()
set(program "${ORVANTA_BINDIR}/orvanta-agent")
if(program MATCHES "[\r\n\t]")
  message(FATAL_ERROR "The install path ${program} holds a control character; a desktop entry cannot name it.")
endif()

# Exec takes the program as one quoted argument: '"', '`', '$' and '\' escaped by a backslash
# inside the quotes, '%' doubled (field codes); then the value is escaped as a desktop entry
# string, which doubles every backslash.
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" exec "\"${quoted}\"")

file(WRITE "${ORVANTA_ENTRY_FILE}" "[Desktop Entry]
Type=Application
Name=Orvanta Agent
Comment=Lets the agent you pair in Orvanta act on this PC within the limits you set
Exec=${exec}
Icon=orvanta-agent
Terminal=false
Categories=Network;RemoteAccess;
StartupWMClass=orvanta-agent
StartupNotify=false
")
file(INSTALL "${ORVANTA_ENTRY_FILE}" DESTINATION "${ORVANTA_DATADIR}/applications")
