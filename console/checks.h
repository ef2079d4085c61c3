// Internal assertions of the checked build (`make sanitize`): table capacities, cursor
// bounds, code page ranges. They cost nothing in the ordinary build.
#pragma once

#include <cstdio>
#include <cstdlib>

#ifdef ZEL_CHECKED
#define ZEL_CHECK(condition)                                                    \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,     \
                   #condition);                                                 \
      std::abort();                                                             \
    }                                                                           \
  } while (0)
#else
#define ZEL_CHECK(condition) \
  do {                       \
  } while (0)
#endif
