// The Windows build: CoInitialize and CoUninitialize are Windows' own.
#pragma once

#include <objbase.h>
