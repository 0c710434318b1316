# Run by CPack on the finished package (CPACK_POST_BUILD_SCRIPTS): packs it again with
# dpkg-deb, so that it is laid out as Debian's own packages are: the control file's fields in
# dpkg's order with Package first (CPack writes them sorted by name), and the archives with
# the data's ./ entry and xz compression. dpkg-deb takes its times from SOURCE_DATE_EPOCH, so
# the package stays reproducible.
set(field_order Package Source Version Architecture Maintainer Installed-Size Pre-Depends
    Depends Recommends Suggests Enhances Breaks Conflicts Provides Replaces Section Priority
    Multi-Arch Homepage Description)

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(tree ${deb}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)

    # A field runs on over the lines that begin with a space (the description's).
    file(READ ${tree}/DEBIAN/control control)
    string(STRIP "${control}" control) # CPack ends it with an empty line
    set(ordered "")
    foreach(field IN LISTS field_order)
        string(REGEX MATCH "(^|\n)${field}:[^\n]*(\n [^\n]*)*" line "${control}")
        string(REGEX REPLACE "^\n" "" line "${line}")
        if(line)
            string(APPEND ordered "${line}\n")
        endif()
    endforeach()
    string(LENGTH "${control}\n" before)
    string(LENGTH "${ordered}" after)
    if(NOT before EQUAL after)
        message(FATAL_ERROR "${deb}: the control file has a field not in the order:\n${control}")
    endif()
    file(WRITE ${tree}/DEBIAN/control "${ordered}")

    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${tree} ${deb}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()
