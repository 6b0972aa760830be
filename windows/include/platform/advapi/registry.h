// The Windows build: the registry's calls are Windows' own.
#pragma once

#include <windows.h>
