# The Debian packages, made by `cpack -G DEB` in the build folder (scripts/package.sh): "flowmeters"
# with the launcher and the three tools, "flowmeters-simulator" with the meter simulator.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flowmeters)
set(CPACK_PACKAGE_VENDOR "Flowmeters team")
set(CPACK_PACKAGE_CONTACT "Flowmeters team <flowmeters@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL tools simulator)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Flowmeters team <flowmeters@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME flowmeters)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION science)
# The forms name Arial and the printed reports Times New Roman: these fonts have their metrics, so
# texts fit where they were laid out.
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS fonts-liberation2)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "service tools for electromagnetic flowmeters
With these tools a technician connects a PC to one electromagnetic flowmeter
and reads and changes its parameters, watches live values, calibrates it,
sets its clock, downloads and exports its datalogger and statistics, backs up
and restores its settings and updates its firmware.
.
The launcher, flowmeters, starts the tool of the meter family: korvel, varnex
or lunor. Each runs in demo mode without a meter.")
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME flowmeters-simulator)
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION "simulator of the flowmeters the service tools talk to
The command metersim behaves as a Korvel, Varnex or Lunor flowmeter on a
serial line (a pseudo-terminal) or behind a Modbus TCP gateway, with its
parameters, clock, calibration, datalogger and boot loader, and with faults
to order. For training, and for testing integrations without a meter.")

include(CPack)
