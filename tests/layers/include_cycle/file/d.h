#pragma once
// Includes a circle but is not part of it.
#include "file/a.h"
