# The updater's minisign readers and check: never crash, and refuse in their own words. The corpus holds a
# key and two signatures (prehashed and legacy) of the target's fixed package, made with minisign -G/-S.
quor_fuzz(update_signature SOURCE ${CMAKE_CURRENT_LIST_DIR}/update_signature_fuzz.cpp LIBS quor_update)
