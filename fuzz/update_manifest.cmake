# The updater's release manifest, version and address rules: never crash, offer only a newer version.
quor_fuzz(update_manifest SOURCE ${CMAKE_CURRENT_LIST_DIR}/update_manifest_fuzz.cpp LIBS quor_update)
