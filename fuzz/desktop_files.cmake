# The desktop services' readers of files other programs may have written: the recent list, suite log lines,
# the user database, settings objects, and slide link addresses.
quor_fuzz(desktop_files SOURCE ${CMAKE_CURRENT_LIST_DIR}/desktop_files_fuzz.cpp
  LIBS quor_desktop quor_recent quor_signin quor_json)
