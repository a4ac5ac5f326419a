# Build-time configuration of the product. The program reads no command line, environment or
# file; everything it needs to know about the world is fixed here.
set(ZY_DOWNLOAD_URL "https://descargas.zyvaltoria.example/cliente.tar.zst" CACHE STRING
    "Address of the client archive (kept scrambled in the binary)")
set(ZY_SIZE_PROBE_URL "https://descargas.zyvaltoria.example/cliente.tar.zst" CACHE STRING
    "Address whose HEAD answer tells the archive's size for the required-space query")
set(ZY_DEFAULT_PATH "" CACHE STRING
    "Proposed installation folder; empty means the platform's own default folder")

option(ZY_BUILD_TESTS "Build the tests" ON)
option(ZY_BUILD_BENCH "Build the benchmarks" ON)
option(ZY_BUILD_SHELL "Build the desktop shell on WebKitGTK" ON)
option(ZY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZY_FUZZ "Build the libFuzzer targets (clang only); use with ZY_SANITIZE" OFF)
option(ZY_TEST_HOOKS "Compile the hooks that only test builds carry" ON)

if(ZY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZY_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
