# ASan + UBSan for the whole tree; every report is fatal so ctest sees it.
if(SORVELANE_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX,C>:${_san}>")
  add_link_options(${_san})
endif()

# ThreadSanitizer, for the concurrency tests (scripts/test --tsan). It cannot
# be combined with AddressSanitizer.
if(SORVELANE_TSAN)
  if(SORVELANE_SANITIZE)
    message(FATAL_ERROR "SORVELANE_TSAN and SORVELANE_SANITIZE exclude each other")
  endif()
  set(_tsan -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX,C>:${_tsan}>")
  add_link_options(${_tsan})
endif()
