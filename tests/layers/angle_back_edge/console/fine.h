#pragma once
// The console may include the file layer in either form, and system headers.
#include <file/file_ops.h>
#include <sys/types.h>
