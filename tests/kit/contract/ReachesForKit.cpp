// A display that reaches past the contract for Kit.h.
#include "Kit.h"
#include <DisplayContract.h>
