# The browser sign-in's readers of outside input: the request line a browser (or anything else on this
# computer) sends to the loopback listener, and the rule that decides where the account token may go.
quor_fuzz(signin_request_line SOURCE ${CMAKE_CURRENT_LIST_DIR}/signin_request_line_fuzz.cpp LIBS quor_signin quor_base)
quor_fuzz(signin_destination SOURCE ${CMAKE_CURRENT_LIST_DIR}/signin_destination_fuzz.cpp LIBS quor_signin quor_base)
