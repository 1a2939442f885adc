#pragma once
// A file-layer header that reaches up into the console: the check must refuse it.
#include "console/console.h"
