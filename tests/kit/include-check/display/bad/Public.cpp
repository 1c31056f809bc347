// A display that takes a public header of the kit past the contract.
#include <DisplayContract.h>

#include <Message.h>
