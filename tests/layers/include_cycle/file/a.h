#pragma once
// Reaches c.h through b.h, and c.h includes this one back: the check must refuse it.
#include "file/b.h"
