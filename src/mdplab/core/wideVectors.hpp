#pragma once
// Where the compiler can target them, hot loops keep a second build for
// 256-bit vectors and choose it at run time when the processor has them;
// elsewhere only the baseline build exists.
#if defined(__x86_64__) && defined(__GNUC__)
#define MDPLAB_WIDE_VECTORS 1
#else
#define MDPLAB_WIDE_VECTORS 0
#endif
