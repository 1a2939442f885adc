#pragma once
#include "file/a.h"
