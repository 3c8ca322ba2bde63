# The Debian package, made from the same build by `bash scripts/package.sh`
# (cpack -G DEB). Included by the top-level CMakeLists.txt after every
# target exists.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bulkmail)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "bulkmail developers <service@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send one e-mail message to every recipient of a list")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop tool with a Chinese interface (邮件群发工具) that keeps a list of
recipients and sends one message to every checked recipient separately
through an SMTP server, logging the addresses sent and failed. Recipients
come from an address dialog, text files, a database table or the logs of an
earlier send.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.example.com/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: Qt's Chinese
# translation and the database driver of the embedded default.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, libqt6sql6-psql, libqt6sql6-odbc")

include(CPack)
