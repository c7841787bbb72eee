# Shared compile flags. The engine's arithmetic is fixed step by step (single
# precision per sample, double for coefficients) and its output is compared
# bit for bit, so nothing that changes float semantics is allowed here: no
# -ffast-math, and no contraction of a*b+c into fused multiply-adds, which
# would change rounding. -Wconversion keeps every narrowing visible; clang's
# also reports sign changes, which g++'s does not, so both check the same.
# clang's -Wpsabi notes that functions taking or returning the engine's
# four-lane vectors pass them differently with and without AVX; those
# functions are always inlined (engine/math_shortcuts.h), so no such call is
# ever made. The engine's files silence g++'s same note where they use them.
add_library(quor_flags INTERFACE)
target_compile_options(quor_flags INTERFACE
  -Wall -Wextra -Wshadow -Wconversion $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>
  $<$<CXX_COMPILER_ID:Clang>:-Wno-psabi>
  -ffp-contract=off -fno-fast-math
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)

# Warnings as errors where CI builds (the presets turn it on): the build is
# kept warning-free on g++, clang and mingw-w64, and a new warning should stop
# the run rather than scroll by. Off by default, so that a newer compiler's
# new warnings do not stop someone building a release by hand.
option(QUOR_WERROR "Treat compiler warnings as errors" OFF)
if(QUOR_WERROR)
  target_compile_options(quor_flags INTERFACE -Werror)
endif()
