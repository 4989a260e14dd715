# Sanitizer flags as a target of their own: whatever links QORSanitizers is
# compiled and linked with them when QOR_SANITIZE (or QOR_TSAN) is on, and
# nothing else is.
# The platform library passes it on to everything that links the platform,
# so that no program mixes instrumented and plain code by accident.
add_library(QORSanitizers INTERFACE)
if(QOR_SANITIZE)
  target_compile_options(QORSanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(QORSanitizers INTERFACE -fsanitize=address,undefined)
  # Lets the code compile in the checks of its own invariants that are too
  # costly for a release build (pixel counts against image sizes).
  target_compile_definitions(QORSanitizers INTERFACE QOR_SANITIZE=1)
elseif(QOR_TSAN)
  target_compile_options(QORSanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(QORSanitizers INTERFACE -fsanitize=thread)
endif()
