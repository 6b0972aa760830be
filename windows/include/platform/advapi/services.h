// The Windows build: the service manager's calls are Windows' own.
#pragma once

#include <windows.h>
#include <winsvc.h>
