#pragma once
// The console may include the file layer.
#include "file/file_ops.h"
