# Run by CPack on the package's files before it packs them (CPACK_PRE_BUILD_SCRIPTS): strips
# the programs as Debian's own packages are stripped, and adds what only the Debian package
# has, lintian's overrides with their reasons.
set(staging ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(GLOB programs ${staging}/bin/* ${staging}/libexec/vexamo/*)
foreach(program IN LISTS programs)
    execute_process(COMMAND ${CPACK_STRIP_COMMAND} --remove-section=.comment --remove-section=.note
            --strip-unneeded ${program}
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(MAKE_DIRECTORY ${staging}/share/lintian/overrides)
file(COPY_FILE ${CPACK_VEXAMO_LINTIAN_OVERRIDES} ${staging}/share/lintian/overrides/vexamo)
file(CHMOD ${staging}/share/lintian/overrides/vexamo PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
