#pragma once
#include "runner/core/state.h"
