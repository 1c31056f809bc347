// A public header of the kit, which a display gets only through the contract.
