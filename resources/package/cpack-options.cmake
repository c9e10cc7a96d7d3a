# Read by cpack for each generator: the TGZ packs the portable folder, the
# Debian package the system's layout.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL system)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_NAME palvoritenda)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Palvoritenda <contact@palvoritenda.fr>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep track of refund offers, purchases and refunds")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Palvoritenda, a desktop application in French, keeps the accounts, offers,\n\
purchases and refunds of people who collect manufacturers' refund offers,\n\
lists, filters and sorts them, computes statistics with a chart, prints\n\
envelopes and offer lists with their barcodes, exports CSV, e-mails an offer,\n\
imports offer records over HTTP and backs its data up into its own archive.\n\
.\n\
Its data live in ~/.local/share/palvoritenda (or the folder given by\n\
--dossier); palvoritenda-db works on them from the command line.")
  # Libraries from the binaries; the svg plugin draws the icon and is loaded,
  # not linked; Qt's own French texts and the desktop's opener are welcome.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
endif()
