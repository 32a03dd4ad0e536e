if(CALS_SANITIZE)
  add_compile_options(-fsanitize=${CALS_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${CALS_SANITIZE})
endif()
