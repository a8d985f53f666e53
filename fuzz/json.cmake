# The strict JSON reader: never crashes, and what it accepts writes back to text that reads as the same value.
quor_fuzz(json SOURCE ${CMAKE_CURRENT_LIST_DIR}/json_fuzz.cpp LIBS quor_json)
