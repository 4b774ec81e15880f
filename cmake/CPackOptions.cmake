# Read by cpack before it makes the packages (CPACK_PROJECT_CONFIG_FILE). The
# programs' package takes the project's summary and description; the
# summary is then cleared, since CPack would otherwise put it before the
# description of every other package too.
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
