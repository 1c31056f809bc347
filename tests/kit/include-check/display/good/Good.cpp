// A display that keeps to the contract.
#include <DisplayContract.h>

#include <vector>
