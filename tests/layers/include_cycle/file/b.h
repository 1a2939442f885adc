#pragma once
#include "file/c.h"
