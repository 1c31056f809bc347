// A display that reaches past the contract.
#include <DisplayContract.h>

#include "../../src/Kit.h"
