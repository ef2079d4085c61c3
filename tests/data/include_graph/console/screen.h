#include "runner/text/words.h"
