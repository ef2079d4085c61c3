#pragma once
#include "runner/text/words.h"
#include "console/screen.h"
#include "runner/core/missing.h"
