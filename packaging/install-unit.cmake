# Run by `cmake --install`: writes the service's unit beside the program, its ExecStart and WorkingDirectory naming
# the folder the program went to. The user it runs as stays to be checked before it is copied to
# /etc/systemd/system.
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(READ "${VELMORA_UNIT_TEMPLATE}" unit)
# "%" starts a specifier in a unit file.
string(REPLACE "%" "%%" erp "${CMAKE_INSTALL_PREFIX}")
string(REPLACE "ExecStart=/srv/velmora/ERP/velmoraMonitorPublicacao" "ExecStart=\"${erp}/velmoraMonitorPublicacao\""
       unit "${unit}")
string(REPLACE "WorkingDirectory=/srv/velmora/ERP" "WorkingDirectory=${erp}" unit "${unit}")
message(STATUS "Installing: ${folder}/velmora-monitor-publicacao.service")
file(WRITE "${folder}/velmora-monitor-publicacao.service" "${unit}")
if(NOT EXISTS "${folder}/velmoraempresa.ini" AND NOT EXISTS "${folder}/velmoraempresa4.ini")
  message(WARNING "${CMAKE_INSTALL_PREFIX} holds no velmoraempresa.ini: the monitor must be installed into the "
                  "ERP's program folder, where it finds the ERP's INI files.")
endif()
