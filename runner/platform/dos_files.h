// The runner's names for the DOS-name rules of dosnames/.
#pragma once

#include "dosnames/dos_names.h"

namespace zel {

using dosnames::DriveMap;
using dosnames::MatchesDosPattern;
using dosnames::NamesIgnoringCase;
using dosnames::ResolveExistingPath;
using dosnames::ResolvePathForCreate;
using dosnames::SearchDosDirectory;

}  // namespace zel
