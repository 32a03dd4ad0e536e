# Warnings on for the project's own code, and treated as errors unless CALS_WERROR is off (a
# compiler newer than ours may warn of things this code has not yet met).
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
if(CALS_WERROR)
  add_compile_options(-Werror)
endif()
