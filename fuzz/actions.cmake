# Slide text from a deck or an import: the click-action operations and the action value rule.
quor_fuzz(actions SOURCE ${CMAKE_CURRENT_LIST_DIR}/actions_fuzz.cpp LIBS quor_actions)
