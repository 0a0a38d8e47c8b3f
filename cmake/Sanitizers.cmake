# WREN_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer; any report aborts.
option(WREN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(WREN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# WREN_SANITIZE_THREAD=ON builds with ThreadSanitizer, for the test that calls libwren from several threads.
option(WREN_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(WREN_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
